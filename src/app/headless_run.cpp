#include "headless_run.h"

#include <QEventLoop>
#include <QStringList>
#include <algorithm>
#include <csignal>
#include <vector>

#include "answer_judge.h"
#include "exit_status.h"
#include "ini_file.h"
#include "log_text.h"
#include "password_protection.h"
#include "profile_files.h"
#include "send_cycle.h"
#include "service_judges.h"
#include "settings_check.h"
#include "settings_keys.h"
#include "stop_signals.h"

namespace headless_run {
namespace {

using http_request::RequestOutcome;

QString Text(const std::string& bytes) { return QString::fromStdString(bytes); }

QString VerdictWords(answer_judge::Verdict verdict) {
    switch (verdict) {
        case answer_judge::Verdict::Accepted:
            return QStringLiteral("accepted");
        case answer_judge::Verdict::Refused:
            return QStringLiteral("refused");
        case answer_judge::Verdict::PassingFailure:
            return QStringLiteral("not accepted (may pass on a later try)");
        case answer_judge::Verdict::Other:
            return QStringLiteral("not accepted");
    }
    return QStringLiteral("not accepted");
}

console_log::Priority VerdictPriority(answer_judge::Verdict verdict) {
    switch (verdict) {
        case answer_judge::Verdict::Accepted:
            return console_log::Priority::Info;
        case answer_judge::Verdict::PassingFailure:
            return console_log::Priority::Warning;
        case answer_judge::Verdict::Refused:
        case answer_judge::Verdict::Other:
            return console_log::Priority::Error;
    }
    return console_log::Priority::Error;
}

QString SignalName(int signalNumber) {
    return signalNumber == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM");
}

// The relay's signals as log lines. Only the masked request is ever printed: the status
// words and error texts carry no query, and the sending string is never touched here.
// What the server wrote goes through log_text::ForLog (cut short, control characters
// shown); error texts come out of the request made safe already.
void ConnectLog(relay::Relay& relay, console_log::ConsoleLog& events, QObject* context) {
    QObject::connect(&relay, &relay::Relay::status, context,
                     [&events](const QString& text) { events.Write(StatusPriority(text), text); });
    QObject::connect(&relay, &relay::Relay::stationDataMissing, context,
                     [&events](const QString& reason) {
                         events.Warning(QStringLiteral("no station data: ") + reason);
                     });
    QObject::connect(&relay, &relay::Relay::snapshotTaken, context,
                     [&events](const snapshot::Snapshot& taken) {
                         if (taken.requestComposed)
                             events.Detail(QStringLiteral("request ") + Text(taken.displayRequest));
                         else
                             events.Warning(QStringLiteral("request could not be composed"));
                     });
    QObject::connect(
        &relay, &relay::Relay::cycleFinished, context,
        [&events, &relay](const RequestOutcome& outcome) {
            if (outcome.kind != RequestOutcome::Kind::NoAnswer)
                events.Info(QStringLiteral("answer: ") +
                            log_text::ForLog(answer_judge::FirstLine(outcome.body)));
            else if (!outcome.errorText.isEmpty())
                events.Warning(QStringLiteral("no answer: ") + outcome.errorText);
            if (outcome.kind == RequestOutcome::Kind::BrokenBody && !outcome.errorText.isEmpty())
                events.Warning(QStringLiteral("answer broken off: ") + outcome.errorText);
            if (outcome.kind != RequestOutcome::Kind::NoAnswer && !outcome.fileWritten)
                events.Warning(
                    QStringLiteral("reply file not written: ") +
                    send_cycle::ReplyFilePath(relay.places().baseName, relay.places().replyFolder) +
                    QStringLiteral(": ") + outcome.fileError);
        });
}

// Each line of a service beside Weather Underground starts with its name.
void ConnectOtherServicesLog(relay::Relay& relay, console_log::ConsoleLog& events,
                             QObject* context) {
    for (const auto& other : relay.otherServices()) {
        if (!other->enabled()) continue;
        const upload_services::Description& service = other->service();
        const QString name = QLatin1String(service.name) + QStringLiteral(": ");
        QObject::connect(other.get(), &service_runner::ServiceRunner::status, context,
                         [&events, name](const QString& text) {
                             const bool request = text.startsWith(QLatin1String("request "));
                             events.Write(
                                 request ? console_log::Priority::Detail : StatusPriority(text),
                                 name + text);
                         });
        QObject::connect(
            other.get(), &service_runner::ServiceRunner::cycleFinished, context,
            [&events, name, &service](const RequestOutcome& outcome, answer_judge::Verdict) {
                if (outcome.kind != RequestOutcome::Kind::NoAnswer)
                    events.Info(name + QStringLiteral("answer: ") +
                                log_text::ForLog(
                                    service_judges::AnswerWords(service.service, outcome.body)));
                else if (!outcome.errorText.isEmpty())
                    events.Warning(name + QStringLiteral("no answer: ") + outcome.errorText);
            });
    }
}

// A PASSWORD value that is in the file but came back empty: another user's key.
bool PasswordStoredButUnreadable(const relay::Relay& relay) {
    const std::string file = profile_files::SettingsFilePath(relay.places());
    return !ini::ReadProfileStringWhole(file, settings_keys::PASSWORD.section,
                                        settings_keys::PASSWORD.name)
                .empty();
}

}  // namespace

console_log::Priority StatusPriority(const QString& status) {
    using console_log::Priority;
    if (status.startsWith(QLatin1String("open "))) return Priority::Detail;
    if (status.startsWith(QLatin1String("Request OK"))) return Priority::Info;
    return Priority::Warning;
}

int Run(relay::Relay& relay, Mode mode, console_log::ConsoleLog& events) {
    // First, so that a stop during start-up is already a clean one.
    StopSignals stops;
    const std::string file = profile_files::SettingsFilePath(relay.places());
    const relay::InitResult loaded = relay.LoadSettings();
    if (!loaded.complete) {
        events.Message(console_log::Priority::Error,
                       Text(settings_check::IncompleteSettingsLine(
                           file, settings_check::MissingKeys(relay.settings()),
                           PasswordStoredButUnreadable(relay))));
        if (const std::string why = password_protection::KeyProblem(relay.places().keyFolder);
            !why.empty())
            events.Message(console_log::Priority::Error, Text("morvent: " + why));
        return exit_status::kUsage;
    }
    if (!loaded.settingsProblem.empty()) {
        events.Message(console_log::Priority::Error,
                       Text("morvent: setting refused in " + file + ": " + loaded.settingsProblem));
        return exit_status::kUsage;
    }

    QEventLoop loop;
    int exitStatus = mode == Mode::Service ? exit_status::kAccepted : exit_status::kRefused;
    ConnectLog(relay, events, &loop);
    ConnectOtherServicesLog(relay, events, &loop);
    QObject::connect(&stops, &StopSignals::stopRequested, &loop, [&](int signalNumber) {
        // An abandoned request has no answer: no reply file, and never half of one.
        relay.timerEnvoi().stop();
        relay.AbandonRequests();
        events.Info(QStringLiteral("stopped by ") + SignalName(signalNumber));
        loop.exit();
    });

    if (mode == Mode::Service) {
        if (loaded.openSettingsDialog)
            events.Warning(QStringLiteral("TInterval missing or unusable in %1; 60 minutes used")
                               .arg(Text(file)));
        const bool sending = loaded.autoSendingState == 1;
        // The services beside Weather Underground, so the log says where uploads go.
        QStringList others;
        for (const auto& other : relay.otherServices())
            if (other->enabled()) others << QLatin1String(other->service().name);
        const QString also = others.isEmpty()
                                 ? QString()
                                 : QStringLiteral("; also to ") + others.join(QStringLiteral(", "));
        events.Info(QStringLiteral("started with %1: interval %2 min, AutoSending %3%4")
                        .arg(Text(file), Text(relay.settings().TInterval),
                             sending ? QStringLiteral("on") : QStringLiteral("off (read only)"),
                             also));
        relay.Arm();
    } else {
        // Every enabled service is sent to; each one's last try is its result, and the
        // worst of them is the exit status.
        int waiting = 0;
        int worst = exit_status::kAccepted;
        const auto oneResult = [&](const QString& name, answer_judge::Verdict verdict) {
            events.Write(VerdictPriority(verdict),
                         name + QStringLiteral("result: ") + VerdictWords(verdict));
            worst = exit_status::Worse(worst, exit_status::ForVerdict(verdict));
            if (--waiting == 0) {
                exitStatus = worst;
                loop.exit();
            }
        };
        QObject::connect(&relay, &relay::Relay::cycleFinished, &loop,
                         [&](const RequestOutcome& outcome) {
                             // A passing failure is tried again as in the window.
                             if (relay.retryPending()) return;
                             oneResult(QString(), answer_judge::JudgeAnswer(outcome));
                         });
        for (const auto& other : relay.otherServices()) {
            if (!other->enabled()) continue;
            const QString name = QLatin1String(other->service().name) + QStringLiteral(": ");
            service_runner::ServiceRunner* runner = other.get();
            QObject::connect(
                runner, &service_runner::ServiceRunner::cycleFinished, &loop,
                [&oneResult, name, runner](const RequestOutcome&, answer_judge::Verdict verdict) {
                    if (!runner->retryPending()) oneResult(name, verdict);
                });
        }
        relay.Lire();
        const relay::Relay::OnceStart start = relay.EnvoiOnce();
        if (start == relay::Relay::OnceStart::NoStationData ||
            start == relay::Relay::OnceStart::StationDataTooOld) {
            events.Error(QStringLiteral("result: nothing sent (no current station data)"));
            return exit_status::kNoStationData;
        }
        if (relay.sendCycle().busy()) ++waiting;
        for (const auto& other : relay.otherServices()) {
            if (!other->enabled()) continue;
            if (other->busy()) {
                ++waiting;
                continue;
            }
            events.Error(QLatin1String(other->service().name) +
                         QStringLiteral(": result: not sent"));
            worst = exit_status::Worse(worst, exit_status::kRefused);
        }
        if (waiting == 0) return worst;
        // Here, while waiting, worst and oneResult still live: the slots above use them.
        loop.exec();
        return exitStatus;
    }
    loop.exec();
    return exitStatus;
}

}  // namespace headless_run
