// Lines for a log that journald or a cron mail reads: an ISO 8601 UTC time stamp, a
// blank, the text; one line per event, flushed at once.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdio>

namespace console_log {

// "2026-12-22T01:30:12Z text"; line breaks inside text become blanks.
QString LogLine(const QDateTime& moment, const QString& text);

// Writes lines to a stream (stdout or stderr), each flushed when written.
class ConsoleLog {
  public:
    explicit ConsoleLog(std::FILE* stream) : stream_(stream) {}
    // The text with the current time stamp.
    void Line(const QString& text);
    // The text as it is, for messages that are not events (usage, incomplete settings).
    void Plain(const QString& text);

  private:
    std::FILE* stream_;
};

}  // namespace console_log
