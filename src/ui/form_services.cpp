#include "form_services.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <string>

#include "profile_files.h"
#include "settings_keys.h"
#include "services/upload_services.h"

#include "web_questions.h"

namespace {

QString Text(const std::string& bytes) { return QString::fromStdString(bytes); }

QString Name(const upload_services::Description& service, const char* what) {
    return QLatin1String(service.id.section) + QLatin1String(what);
}

// One question's box in its group's form, holding value; an empty box is the default,
// shown greyed. Read out with its group's title, not only the row's label.
QLineEdit* AddBox(QFormLayout* form, const upload_services::Question& question,
                  const std::string& value, const QString& name, const QString& title,
                  const QString& emptyMeans) {
    auto* box = new QLineEdit(Text(value), form->parentWidget());
    box->setObjectName(name);
    if (question.hidden) box->setEchoMode(QLineEdit::Password);
    const char* fallback = question.key->defaultValue;
    box->setPlaceholderText(fallback && *fallback ? QLatin1String(fallback) : emptyMeans);
    form->addRow(QLatin1String(question.words), box);
    box->setAccessibleName(title + u' ' + QLatin1String(question.words));
    return box;
}

}  // namespace

FormServices::FormServices(relay::Relay& relay, QWidget* parent)
    : QDialog(parent), relay_(relay) {
    setObjectName(QStringLiteral("FormServices"));
    setWindowTitle(QStringLiteral("Services"));
    setAttribute(Qt::WA_DeleteOnClose);
    const profile_files::Places& places = relay_.places();
    const profile_files::CfgText file = profile_files::ReadCfgText(places);
    auto* layout = new QVBoxLayout(this);

    rapidFire_ = new QCheckBox(QStringLiteral("Weather Underground &rapid updates (with an "
                                              "interval under a minute)"),
                               this);
    rapidFire_->setObjectName(QStringLiteral("RapidFire"));
    rapidFire_->setChecked(file.Value(settings_keys::RapidFire) == "1");
    layout->addWidget(rapidFire_);

    // The services scroll, the buttons stay: every service fits, on any screen.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ServiceGroups"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // No stop of its own on the way through with Tab: from one box to the next.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* groups = new QWidget(scroll);
    auto* groupsLayout = new QVBoxLayout(groups);
    groupsLayout->setContentsMargins(0, 0, 0, 0);
    for (const upload_services::Description& service : upload_services::kServices) {
        QString title = QLatin1String(service.title);
        title[0] = title[0].toUpper();  // "The Met Office WOW" as a heading
        auto* group = new QGroupBox(title, groups);
        auto* form = new QFormLayout(group);
        ServiceBoxes boxes{&service, nullptr, {}};
        const std::vector<std::string> answers =
            upload_services::Answers(service, file, places.keyFolder);
        // The service always on has no switch, and its required settings are the settings
        // dialog's own: here only the rest (its CA file).
        if (!service.alwaysOn) {
            boxes.on =
                new QCheckBox(QStringLiteral("Send to ") + QLatin1String(service.title), group);
            boxes.on->setObjectName(Name(service, "Enabled"));
            boxes.on->setChecked(upload_services::Enabled(service, answers,
                                                          file.Value(*service.enabledSwitch)));
            form->addRow(boxes.on);
        }
        for (std::size_t i = 0; i < upload_services::QuestionCount(service); ++i) {
            const upload_services::Question& question = service.questions[i];
            const settings_keys::Key& key = *question.key;
            if (service.alwaysOn && question.required) {
                boxes.answers.push_back(nullptr);
                continue;
            }
            boxes.answers.push_back(AddBox(
                form, question,
                question.hidden ? answers[i] : file.Stored(key),
                Name(service, question.object), QLatin1String(service.title),
                &key == service.ownInterval ? QStringLiteral("as the main interval")
                : question.required         ? QString()
                                            : QStringLiteral("none")));
        }
        groupsLayout->addWidget(group);
        boxes_.push_back(boxes);
    }
    // What the history store keeps and sends again, for every service.
    auto* history = new QGroupBox(QStringLiteral("History"), groups);
    auto* historyForm = new QFormLayout(history);
    for (const upload_services::Question& question : upload_services::kStoreQuestions)
        storeBoxes_.push_back(AddBox(
            historyForm, question,
            file.Stored(*question.key),
            QLatin1String(question.object), QStringLiteral("History"), QString()));
    groupsLayout->addWidget(history);
    // The status page and metrics, for a browser or Prometheus.
    auto* page = new QGroupBox(QStringLiteral("Status page"), groups);
    auto* pageForm = new QFormLayout(page);
    for (const upload_services::Question& question : web_questions::kWebQuestions)
        webBoxes_.push_back(AddBox(
            pageForm, question,
            question.hidden ? file.Read(*question.key, places.keyFolder) : file.Stored(*question.key),
            QLatin1String(question.object), QStringLiteral("Web"), QStringLiteral("none")));
    groupsLayout->addWidget(page);
    scroll->setWidget(groups);
    // As tall as the groups when the screen has room, never taller than it.
    const int room = screen() ? screen()->availableGeometry().height() - 160 : 600;
    scroll->setMinimumHeight(std::min(groups->sizeHint().height(), std::max(room, 200)));
    scroll->setMinimumWidth(groups->sizeHint().width() + 24);
    layout->addWidget(scroll, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ServicesOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("ServicesCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &FormServices::CommandOKClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
    layout->addWidget(buttons);
}

QString FormServices::Refusal() const {
    for (std::size_t i = 0; i < storeBoxes_.size(); ++i) {
        const upload_services::Question& question = upload_services::kStoreQuestions[i];
        const std::string text = storeBoxes_[i]->text().toStdString();
        if (const std::string why = upload_services::Check(question, text); !why.empty())
            return QStringLiteral("History, %1: %2.").arg(QLatin1String(question.words), Text(why));
    }
    std::vector<std::string> page;
    for (std::size_t i = 0; i < webBoxes_.size(); ++i) {
        const upload_services::Question& question = web_questions::kWebQuestions[i];
        page.push_back(webBoxes_[i]->text().toStdString());
        if (!page.back().empty() && question.check)
            if (const std::string why = question.check(page.back()); !why.empty())
                return QStringLiteral("Status page: %1.").arg(Text(why));
    }
    if (const std::string why = web_questions::AnswersProblem(page); !why.empty())
        return QStringLiteral("Status page: %1.").arg(Text(why));
    for (const ServiceBoxes& boxes : boxes_) {
        const upload_services::Description& service = *boxes.service;
        const QString title = QLatin1String(service.title);
        for (std::size_t i = 0; i < boxes.answers.size(); ++i) {
            if (!boxes.answers[i]) continue;
            const upload_services::Question& question = service.questions[i];
            const std::string text = boxes.answers[i]->text().toStdString();
            if (boxes.on && boxes.on->isChecked() && question.required && text.empty() &&
                !*question.key->defaultValue)
                return QStringLiteral("To send to %1, enter %2.")
                    .arg(title, Text(upload_services::RequiredWords(service)));
            // The rule the send holds the file to, so what is saved here is sent.
            if (const std::string why = upload_services::Check(question, text); !why.empty())
                return QStringLiteral("%1, %2: %3.")
                    .arg(title, QLatin1String(question.words), Text(why));
        }
    }
    return {};
}

void FormServices::CommandOKClick() {
    const QString refusal = Refusal();
    std::vector<std::string> texts;
    std::vector<profile_files::CfgEntry> writes;
    if (refusal.isEmpty()) {
        // Held in texts, which writes points into: reserved so that nothing moves.
        texts.reserve(boxes_.size() * upload_services::kMaxQuestions + storeBoxes_.size() + webBoxes_.size() + 1);
        const auto keep = [&texts](std::string text) -> const std::string& {
            return texts.emplace_back(std::move(text));
        };
        writes.emplace_back(settings_keys::RapidFire, rapidFire_->isChecked() ? "1" : "0");
        for (std::size_t i = 0; i < storeBoxes_.size(); ++i)
            writes.emplace_back(*upload_services::kStoreQuestions[i].key,
                                keep(storeBoxes_[i]->text().toStdString()));
        for (std::size_t i = 0; i < webBoxes_.size(); ++i)
            writes.emplace_back(*web_questions::kWebQuestions[i].key,
                                keep(webBoxes_[i]->text().toStdString()));
        for (const ServiceBoxes& boxes : boxes_) {
            const upload_services::Description& service = *boxes.service;
            if (boxes.on)
                writes.emplace_back(*service.enabledSwitch, boxes.on->isChecked() ? "1" : "0");
            for (std::size_t i = 0; i < boxes.answers.size(); ++i)
                if (boxes.answers[i])
                    writes.emplace_back(*service.questions[i].key,
                                        keep(boxes.answers[i]->text().toStdString()));
        }
    }
    const ini::WriteStatus status = refusal.isEmpty()
                                        ? profile_files::WriteCfgAll(relay_.places(), writes)
                                        : ini::WriteStatus{false, refusal.toStdString()};
    if (!status) {
        // What was typed stays: the user can mend it and press OK again.
        auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                    Text(status.error), QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("ServicesRefused"));
        connect(box, &QMessageBox::finished, box, &QObject::deleteLater);
        box->open();
        return;
    }
    relay_.LoadServiceSettings();
    emit saved();
    close();
}
