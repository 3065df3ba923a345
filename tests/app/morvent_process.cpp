/*
 * Runs the program as a child process in a private home folder and collects what it prints.
 * Settings are written first, then Start builds the environment and launches it, and WaitUntil
 * turns the event loop so that output arrives in output_ and errors_ while a test waits.
 * WaitForExit must come before a test compares complete output, because it reads what is left in
 * the pipes.
 */
#include "morvent_process.h"

#include <signal.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcessEnvironment>

namespace app_test {

// Running the event loop between checks is what lets the condition change: the slots that collect
// output are called from it.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Asked once more, since the condition may have come true in the last round before the
    // deadline.
    return done();
}

MorventRun::MorventRun() {
    QDir().mkpath(workFolder());
    // Reading in these slots keeps the pipes from filling up and gives WaitUntil conditions fresh
    // text to look at.
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_,
                     [this] { output_ += process_.readAllStandardOutput(); });
    QObject::connect(&process_, &QProcess::readyReadStandardError, &process_,
                     [this] { errors_ += process_.readAllStandardError(); });
}

// A test that failed half-way leaves no child behind.
MorventRun::~MorventRun() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

// The data and state folders must agree with the XDG variables set in Start, so that the tests and
// the program use the same places.
profile_files::Places MorventRun::places() const {
    profile_files::Places places;
    places.programFolder = home_.path().toStdString();
    places.baseName = "morvent";
    places.keyFolder = home_.filePath(QStringLiteral("data/morvent")).toStdString();
    places.stateFolder = home_.filePath(QStringLiteral("state/morvent")).toStdString();
    places.settingsFileOverride = settingsFile().toStdString();
    return places;
}

void MorventRun::WriteSettings(const std::map<const settings_keys::Key*, std::string>& values) {
    // The map is ordered by the address of the keys, so the order of writing is not the order in
    // the caller's list.
    for (const auto& [key, value] : values) profile_files::WriteCfg(places(), *key, value);
}

// A second start on the same object adds to output_ and errors_, since neither is cleared here.
bool MorventRun::Start(const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Nothing that could lead to a display, and no proxy between it and the test's server.
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "http_proxy", "https_proxy",
          "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("HOME"), home_.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home_.filePath(QStringLiteral("state")));
    // Locks of its own: runs of other tests (or of another test run) beside it, with the
    // same station IDs, are not the second uploader this one would refuse.
    const QString runtime = home_.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // Retries of a passing failure come quickly here.
    environment.insert(QStringLiteral("MORVENT_TEST_RETRY_DELAY_MS"), QStringLiteral("100"));
    // Applied last, so a test can override anything set above. An empty value removes the
    // variable.
    for (const auto& [name, value] : extraEnvironment_) {
        if (value.isEmpty())
            environment.remove(name);
        else
            environment.insert(name, value);
    }
    process_.setProcessEnvironment(environment);
    process_.setWorkingDirectory(workFolder());
    // "$0" is the program and "$@" its arguments. exec replaces the shell and keeps its process
    // ID, so signals and the exit status belong to the program itself.
    if (journal_) {
        // The shell learns the device and inode of the stderr pipe it hands down.
        process_.start(QStringLiteral("/bin/sh"),
                       QStringList{QStringLiteral("-c"),
                                   QStringLiteral("export JOURNAL_STREAM=$(stat -L -c %d:%i "
                                                  "/proc/self/fd/2); exec \"$0\" \"$@\""),
                                   QStringLiteral(MORVENT_BIN)}
                           << arguments);
    } else {
        process_.start(QStringLiteral(MORVENT_BIN), arguments);
    }
    return process_.waitForStarted(10000);
}

bool MorventRun::WaitForExit(int timeoutMs) {
    const bool ended =
        WaitUntil([this] { return process_.state() == QProcess::NotRunning; }, timeoutMs);
    if (!ended) {
        process_.kill();
        process_.waitForFinished(5000);
    }
    // Picks up output that came after the last slot call, also after a kill.
    output_ += process_.readAllStandardOutput();
    errors_ += process_.readAllStandardError();
    return ended;
}

void MorventRun::Signal(int signalNumber) {
    // The ID is 0 when nothing runs, and kill with 0 would signal the test's own process group.
    if (process_.processId() > 0) ::kill(static_cast<pid_t>(process_.processId()), signalNumber);
}

}  // namespace app_test
