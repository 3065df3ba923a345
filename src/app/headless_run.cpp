#include "headless_run.h"

#include <QEventLoop>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <vector>

#include "cycle/cycle_events.h"
#include "exit_status.h"
#include "ini_file.h"
#include "transport/log_text.h"
#include "password_protection.h"
#include "profile_files.h"
#include "settings_check.h"
#include "settings_keys.h"
#include "single_instance.h"
#include "station_list.h"
#include "stop_signals.h"
#include "web_loader.h"

namespace headless_run {
namespace {

QString Text(const std::string& bytes) { return QString::fromStdString(bytes); }

QString OutcomeWords(upload_outcome::Kind kind, bool retry) {
    switch (kind) {
        case upload_outcome::Kind::Accepted:
            return QStringLiteral("accepted");
        case upload_outcome::Kind::Refused:
            return QStringLiteral("refused");
        case upload_outcome::Kind::Failing:
            return retry ? QStringLiteral("not accepted (may pass on a later try)")
                         : QStringLiteral("not accepted");
        case upload_outcome::Kind::NotSent:
            break;
    }
    return QStringLiteral("not accepted");
}

console_log::Priority OutcomePriority(upload_outcome::Kind kind, bool retry) {
    switch (kind) {
        case upload_outcome::Kind::Accepted:
            return console_log::Priority::Info;
        case upload_outcome::Kind::Failing:
            return retry ? console_log::Priority::Warning : console_log::Priority::Error;
        case upload_outcome::Kind::Refused:
        case upload_outcome::Kind::NotSent:
            break;
    }
    return console_log::Priority::Error;
}

// The journal's priority of a line, from its event's kind and outcome.
console_log::Priority PriorityOf(cycle_events::Severity severity) {
    switch (severity) {
        case cycle_events::Severity::Error:
            return console_log::Priority::Error;
        case cycle_events::Severity::Warning:
            return console_log::Priority::Warning;
        case cycle_events::Severity::Info:
            return console_log::Priority::Info;
        case cycle_events::Severity::Detail:
            break;
    }
    return console_log::Priority::Detail;
}

QString SignalName(int signalNumber) {
    return signalNumber == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM");
}

// Every service's events as log lines (cycle_events' words); the window's own service
// without its name, the others' lines starting with theirs. Only the masked request is ever
// printed: the status words and error texts carry no query, and the sending string is never
// touched here. What the server wrote goes through log_text::ForLog (cut short, control
// characters shown); error texts come out of the request made safe already.
void ConnectLog(relay::Relay& relay, console_log::ConsoleLog& events, QObject* context) {
    QObject::connect(&relay, &relay::Relay::valueLeftOut, context,
                     [&events](const QString& why) { events.Warning(why); });
    QObject::connect(&relay, &relay::Relay::snapshotTaken, context,
                     [&events](const snapshot::Snapshot& taken) {
                         if (!taken.requestComposed)
                             events.Warning(QStringLiteral("request could not be composed"));
                     });
    for (const auto& cycle : relay.services()) {
        if (!cycle->enabled()) continue;
        const QString name = cycle.get() == &relay.primary()
                                 ? QString()
                                 : QLatin1String(cycle->service().name) + QStringLiteral(": ");
        QObject::connect(cycle.get(), &service_cycle::ServiceCycle::event, context,
                         [&events, name, &relay](const cycle_events::Event& event) {
                             for (const cycle_events::Line& line :
                                  cycle_events::ConsoleLines(event, relay.dryRun()))
                                 events.Write(PriorityOf(line.severity), name + line.text);
                         });
    }
}

// How long a one-shot run goes on sending missed observations after the live one.
constexpr int kOnceCatchUpMilliseconds = 30000;

// Ends the one-shot run once every service has caught up, or at the deadline: what is
// left then ("catch-up ended: N sent, M left") waits for the next run.
void EndAfterCatchUp(relay::Relay& relay, QEventLoop& loop) {
    const auto catchingUp = [&relay] {
        for (const auto& cycle : relay.services())
            if (cycle->catchUpLeft() > 0) return true;
        return false;
    };
    if (!catchingUp()) {
        loop.exit();
        return;
    }
    for (const auto& cycle : relay.services())
        QObject::connect(cycle.get(), &service_cycle::ServiceCycle::catchUpEnded, &loop,
                         [&loop, catchingUp] {
                             if (!catchingUp()) loop.exit();
                         });
    QTimer::singleShot(kOnceCatchUpMilliseconds, &loop, [&relay] {
        for (const auto& cycle : relay.services()) cycle->StopCatchUp();
    });
}

// A PASSWORD value that is in the file but came back empty: another user's key.
bool PasswordStoredButUnreadable(const relay::Relay& relay) {
    const std::string file = profile_files::SettingsFilePath(relay.places());
    return !ini::ReadProfileStringWhole(file, settings_keys::PASSWORD.section,
                                        settings_keys::PASSWORD.name)
                .empty();
}

}  // namespace


// The dry run: what each service that is on would be sent now.
int DryRun(relay::Relay& relay, console_log::ConsoleLog& events) {
    // A file caught in a rewrite is read again on the relay's timer: waited for here.
    QEventLoop reading;
    bool taken = false;
    relay.Lire([&] {
        taken = true;
        reading.quit();
    });
    if (!taken) reading.exec();
    if (!relay.noStationData().empty()) {
        events.Error(QStringLiteral("result: nothing to send: ") + Text(relay.noStationData()));
        return exit_status::kNoStationData;
    }
    for (const auto& cycle : relay.services()) {
        if (!cycle->enabled()) continue;
        const QString name = QLatin1String(cycle->service().name);
        if (!cycle->settingsProblem().empty())
            events.Error(name + QStringLiteral(": would not send: ") +
                         Text(cycle->settingsProblem()));
        else
            events.Info(name + QStringLiteral(": would send ") + Text(cycle->displayRequest()));
    }
    events.Info(QStringLiteral("dry run: nothing sent, nothing stored"));
    return exit_status::kAccepted;
}

int Run(relay::Relay& relay, Mode mode, console_log::ConsoleLog& events) {
    // First, so that a stop during start-up is already a clean one.
    StopSignals stops;
    if (mode == Mode::DryRun) relay.setDryRun(true);
    const std::string file = profile_files::SettingsFilePath(relay.places());
    // Before the settings load, which tells of a store damaged, locked or unwritable as
    // the run starts.
    QObject storeWords;
    QObject::connect(&relay, &relay::Relay::storeWarning, &storeWords,
                     [&events](const QString& text) { events.Warning(text); });
    const relay::InitResult loaded = relay.LoadSettings();
    if (!loaded.unreadable.empty()) {
        events.Message(console_log::Priority::Error, Text("morvent: " + loaded.unreadable));
        return exit_status::kUsage;
    }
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
    if (!loaded.warning.empty())
        events.Message(console_log::Priority::Warning, Text("morvent: " + loaded.warning));
    if (mode == Mode::DryRun) return DryRun(relay, events);
    if (!loaded.settingsProblem.empty()) {
        events.Message(console_log::Priority::Error,
                       Text("morvent: setting refused in " + file + ": " + loaded.settingsProblem));
        return exit_status::kUsage;
    }

    // Held to the end of the run: no other settings file uploads these stations meanwhile.
    // A demo sends nothing and locks nothing.
    single_instance::StationLocks stations;
    if (QString held;
        !relay.dryRun() && !stations.TryLock(station_list::StationsOf(relay), file, &held)) {
        events.Message(console_log::Priority::Error, QStringLiteral("morvent: ") + held);
        return exit_status::kAnotherInstance;
    }

    QEventLoop loop;
    int exitStatus = mode == Mode::Service ? exit_status::kAccepted : exit_status::kRefused;
    ConnectLog(relay, events, &loop);
    QObject::connect(&stops, &StopSignals::stopRequested, &loop, [&](int signalNumber) {
        // An abandoned request has no answer: no reply file, and never half of one.
        relay.timerEnvoi().stop();
        relay.AbandonRequests();
        events.Info(QStringLiteral("stopped by ") + SignalName(signalNumber));
        // A one-shot run cut short has no result: the shell's way of saying so.
        if (mode == Mode::Once) exitStatus = exit_status::kStoppedBySignal + signalNumber;
        loop.exit();
    });

    if (mode == Mode::Service) {
        // The status page, only when [Web] Listen asks for it: its module is loaded then.
        const web_loader::Started page = web_loader::StartIfSet(relay, &loop);
        if (!page.problem.empty()) {
            events.Message(console_log::Priority::Error, Text("morvent: " + page.problem));
            return exit_status::kUsage;
        }
        if (page.on) events.Info(QStringLiteral("status page on ") + page.url);
        if (loaded.openSettingsDialog)
            events.Warning(QStringLiteral("TInterval missing or unusable in %1; 60 minutes used")
                               .arg(Text(file)));
        const bool sending = loaded.autoSendingState == 1;
        // The services beside Weather Underground, so the log says where uploads go.
        QStringList others;
        for (const auto& cycle : relay.services())
            if (cycle->enabled() && cycle.get() != &relay.primary())
                others << QLatin1String(cycle->service().name);
        const QString also = others.isEmpty()
                                 ? QString()
                                 : QStringLiteral("; also to ") + others.join(QStringLiteral(", "));
        events.Info(QStringLiteral("started with %1: interval %2 min, AutoSending %3%4")
                        .arg(Text(file), Text(relay.settings().TInterval),
                             sending ? QStringLiteral("on") : QStringLiteral("off (read only)"),
                             also));
        if (relay.dryRun())
            events.Info(QStringLiteral("demo: a sample station in %1; nothing is sent anywhere")
                            .arg(Text(relay.settings().Pathcurrdat)));
        relay.ArmUntilDue();
    } else {
        // Every service that is on is sent to; each one's state after its last try is its
        // result, and the worst of them is the exit status.
        int waiting = 0;
        int worst = exit_status::kAccepted;
        const auto named = [&relay](const service_cycle::ServiceCycle& cycle) {
            return &cycle == &relay.primary()
                       ? QString()
                       : QLatin1String(cycle.service().name) + QStringLiteral(": ");
        };
        for (const auto& cycle : relay.services()) {
            if (!cycle->enabled()) continue;
            service_cycle::ServiceCycle* from = cycle.get();
            QObject::connect(from, &service_cycle::ServiceCycle::tryEnded, &loop, [&, from] {
                // A passing failure is tried again as in the window.
                if (from->retryPending()) return;
                const station_health::ServiceState state = from->state();
                const upload_outcome::Kind kind =
                    state.lastKind.value_or(upload_outcome::Kind::NotSent);
                events.Write(OutcomePriority(kind, state.lastRetry),
                             named(*from) + QStringLiteral("result: ") +
                                 OutcomeWords(kind, state.lastRetry));
                worst = exit_status::Worse(worst, exit_status::ForOutcome(kind, state.lastRetry));
                if (--waiting == 0) {
                    exitStatus = worst;
                    // The catch-up begins once the cycle has told its end.
                    QTimer::singleShot(0, &loop, [&] { EndAfterCatchUp(relay, loop); });
                }
            });
        }
        // Every service that is on, from one snapshot; the run ends here when none started.
        const auto startAll = [&] {
            const std::vector<send_guards::Reason> starts = relay.EnvoiOnce();
            // The same station data goes to every service: none of it, or a time ahead of
            // this computer's clock, sends nothing anywhere (each service has said why).
            for (const send_guards::Reason start : starts) {
                if (start == send_guards::Reason::NoStationData ||
                    start == send_guards::Reason::StationAhead) {
                    events.Error(QStringLiteral("result: nothing sent (no current station data)"));
                    exitStatus = exit_status::kNoStationData;
                    loop.exit();
                    return;
                }
            }
            for (std::size_t i = 0; i < starts.size(); ++i) {
                const service_cycle::ServiceCycle& cycle = *relay.services()[i];
                if (starts[i] == send_guards::Reason::Off) continue;
                if (starts[i] == send_guards::Reason::None) {
                    ++waiting;
                    continue;
                }
                if (starts[i] == send_guards::Reason::OwnInterval) {
                    // Its own pace, kept across runs: nothing is wrong.
                    events.Info(named(cycle) +
                                QStringLiteral("result: not due yet (its own interval)"));
                    continue;
                }
                if (starts[i] == send_guards::Reason::StationDataTooOld) {
                    // Older than MaxAgeMinutes, or than the service takes (CWOP's ten minutes).
                    events.Error(named(cycle) +
                                 QStringLiteral("result: nothing sent (station data too old)"));
                    worst = exit_status::Worse(worst, exit_status::kNoStationData);
                    continue;
                }
                if (starts[i] == send_guards::Reason::AlreadyTaken) {
                    events.Error(named(cycle) +
                                 QStringLiteral("result: nothing sent (no new station data)"));
                    worst = exit_status::Worse(worst, exit_status::kNoStationData);
                    continue;
                }
                events.Error(named(cycle) + QStringLiteral("result: not sent"));
                worst = exit_status::Worse(worst, starts[i] == send_guards::Reason::SettingsRefused
                                                      ? exit_status::kUsage
                                                      : exit_status::kRefused);
            }
            if (waiting == 0) {
                exitStatus = worst;
                loop.exit();
            }
        };
        // Read and sent inside the loop: a file caught in a rewrite is read again on the
        // relay's timer, and a stop meanwhile ends the run.
        QTimer::singleShot(0, &loop, [&] { relay.Lire(startAll); });
        // Here, while waiting, worst and the slots above still live.
        loop.exec();
        return exitStatus;
    }
    loop.exec();
    return exitStatus;
}

}  // namespace headless_run
