#include "services_panel.h"

#include "cycle/cycle_events.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

ServicesPanel::ServicesPanel(relay::Relay& relay, QWidget* parent)
    : QDialog(parent), relay_(relay) {
    setObjectName(QStringLiteral("ServicesPanel"));
    setWindowTitle(QStringLiteral("Morvent services"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(QStringLiteral("&Services that are on:"), this);
    lines_ = new QListWidget(this);
    lines_->setObjectName(QStringLiteral("ServiceLines"));
    lines_->setAccessibleName(QStringLiteral("Services and their state"));
    lines_->setToolTip(QStringLiteral("Choose a service to see its last answer"));
    // A long line (a refusal and what to check) wraps in the window's width, never cut off.
    lines_->setWordWrap(true);
    lines_->setTextElideMode(Qt::ElideNone);
    lines_->setResizeMode(QListView::Adjust);
    lines_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    lines_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    caption->setBuddy(lines_);
    auto* answerCaption = new QLabel(QStringLiteral("Last &answer:"), this);
    answer_ = new QPlainTextEdit(this);
    answer_->setObjectName(QStringLiteral("LastAnswer"));
    answer_->setReadOnly(true);
    answer_->setAccessibleName(QStringLiteral("Last answer of the chosen service"));
    answer_->setMaximumBlockCount(200);
    answerCaption->setBuddy(answer_);
    for (QWidget* widget : {static_cast<QWidget*>(caption), static_cast<QWidget*>(lines_),
                            static_cast<QWidget*>(answerCaption), static_cast<QWidget*>(answer_)})
        layout->addWidget(widget);
    resize(460, 300);
    connect(lines_, &QListWidget::currentRowChanged, this, &ServicesPanel::ShowAnswerOf);
    connect(&relay_, &relay::Relay::healthChanged, this, &ServicesPanel::Refresh);
    Refresh();
}

void ServicesPanel::Refresh() {
    const int chosen = lines_->currentRow() >= 0 ? serviceOfRow_.value(lines_->currentRow()) : -1;
    const QList<station_health::ServiceState> states = relay_.states();
    lines_->clear();
    serviceOfRow_.clear();
    for (int i = 0; i < states.size(); ++i) {
        const station_health::ServiceState& state = states[i];
        if (state.state == station_health::State::Off) continue;
        auto* item = new QListWidgetItem(cycle_events::ServicesLine(state, relay_.services()[i]->service()), lines_);
        item->setToolTip(station_health::StateWords(state.state) +
                         (state.since.isEmpty() ? QString()
                                                : QStringLiteral(" since ") + state.since));
        serviceOfRow_.append(i);
    }
    const int row = serviceOfRow_.indexOf(chosen);
    if (row >= 0) lines_->setCurrentRow(row);
}

void ServicesPanel::ShowAnswerOf(int row) {
    if (row < 0 || row >= serviceOfRow_.size()) {
        answer_->clear();
        return;
    }
    const station_health::ServiceState state = relay_.states().value(serviceOfRow_[row]);
    answer_->setPlainText(state.lastAnswer.isEmpty() ? QStringLiteral("(no answer yet)")
                                                     : state.lastAnswer);
}
