// The built morvent run as a child process for the tests: no display in its environment,
// its own home, data and config folders, and bounded waits on what it prints.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <string>

#include "profile_files.h"

namespace app_test {

// Runs the event loop until done() holds or timeoutMs passed; returns done().
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 20000);

// A temporary home with a settings file the test fills, and the program run in it.
class MorventRun {
  public:
    MorventRun();
    ~MorventRun();

    QString settingsFile() const { return home_.filePath(QStringLiteral("morvent.cfg")); }
    // Where the program runs (the reply file appears here).
    QString workFolder() const { return home_.filePath(QStringLiteral("work")); }
    // The places the program will use with --config settingsFile().
    profile_files::Places places() const;
    // Writes each value (the password protected) as the settings dialog would.
    void WriteSettings(const std::map<const settings_keys::Key*, std::string>& values);

    // An environment variable for the next Start; an empty value removes it.
    void SetEnvironment(const QString& name, const QString& value) {
        extraEnvironment_[name] = value;
    }
    // Starts the next run as systemd would: JOURNAL_STREAM names its stderr.
    void SetJournalStream(bool journal) { journal_ = journal; }
    // Starts morvent with these arguments; false when it does not start.
    bool Start(const QStringList& arguments);
    // Waits for the end of the program; false on time-out (it is killed then).
    bool WaitForExit(int timeoutMs = 30000);
    void Signal(int signalNumber);

    qint64 processId() const { return process_.processId(); }
    int exitCode() const { return process_.exitCode(); }
    bool exitedNormally() const { return process_.exitStatus() == QProcess::NormalExit; }
    const QByteArray& output() const { return output_; }
    const QByteArray& errors() const { return errors_; }

  private:
    QTemporaryDir home_;
    QProcess process_;
    QByteArray output_;
    QByteArray errors_;
    std::map<QString, QString> extraEnvironment_;
    bool journal_ = false;
};

}  // namespace app_test
