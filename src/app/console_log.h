// Lines for a log that journald or a cron mail reads, one per event, flushed at once.
// Under systemd's journal each line starts with its syslog priority ("<4>...") and carries
// no time stamp (the journal adds one); elsewhere it starts with an ISO 8601 UTC stamp.
// Errors and warnings go to stderr, the rest to stdout.
#pragma once

#include <sys/types.h>

#include <QDateTime>
#include <QString>
#include <cstdio>

namespace console_log {

// Syslog priorities, so that `journalctl -p warning` shows the failures only.
enum class Priority { Error = 3, Warning = 4, Info = 6, Detail = 7 };

enum class Verbosity {
    Quiet,    // warnings and errors only
    Normal,   // and information
    Verbose,  // and the per-step details
};

// "2026-12-22T01:30:12Z text"; line breaks inside text become blanks.
QString LogLine(const QDateTime& moment, const QString& text);

// "<4>text" for the journal; line breaks inside text become blanks.
QString JournalLine(Priority priority, const QString& text);

// Whether a line of that priority is written at that verbosity.
bool Shown(Priority priority, Verbosity verbosity);

// True when JOURNAL_STREAM's value ("device:inode") names the stream with that device
// and inode; a stream redirected elsewhere by the service itself does not count.
bool IsJournalStream(const char* journalStream, dev_t device, ino_t inode);

class ConsoleLog {
  public:
    ConsoleLog(std::FILE* out, std::FILE* errors, bool journal, Verbosity verbosity)
        : out_(out), errors_(errors), journal_(journal), verbosity_(verbosity) {}
    // On stdout and stderr, in journal form when either of them is the journal's stream.
    static ConsoleLog ForProcess(Verbosity verbosity);

    // An event, time-stamped (or with its priority for the journal).
    void Write(Priority priority, const QString& text);
    void Error(const QString& text) { Write(Priority::Error, text); }
    void Warning(const QString& text) { Write(Priority::Warning, text); }
    void Info(const QString& text) { Write(Priority::Info, text); }
    void Detail(const QString& text) { Write(Priority::Detail, text); }
    // A message that is not an event (incomplete settings): no time stamp; the journal
    // still gets its priority.
    void Message(Priority priority, const QString& text);

    bool journal() const { return journal_; }

  private:
    void Put(Priority priority, const QString& line);

    std::FILE* out_;
    std::FILE* errors_;
    bool journal_;
    Verbosity verbosity_;
};

}  // namespace console_log
