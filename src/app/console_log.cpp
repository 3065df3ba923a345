/*
 * Formats log lines and writes them to two streams, in one of two forms: with a UTC time stamp for
 * plain reading, or with a syslog priority for the journal. ForProcess settles the form once, by
 * comparing stdout and stderr with JOURNAL_STREAM; after that Write and Message build a line and
 * hand it to Put, which picks the stream by priority.
 */
#include "console_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace console_log {
namespace {

// Keeps one event on one line: a second line would reach the log without stamp or priority. "\r\n"
// becomes two blanks.
QString OneLine(const QString& text) {
    QString oneLine = text;
    oneLine.replace(u'\r', u' ').replace(u'\n', u' ');
    return oneLine;
}

bool IsJournal(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 &&
           IsJournalStream(std::getenv("JOURNAL_STREAM"), status.st_dev, status.st_ino);
}

}  // namespace

QString LogLine(const QDateTime& moment, const QString& text) {
    return moment.toUTC().toString(Qt::ISODate) + u' ' + OneLine(text);
}

QString JournalLine(Priority priority, const QString& text) {
    return QStringLiteral("<%1>").arg(static_cast<int>(priority)) + OneLine(text);
}

// Lower numbers are more severe: Quiet passes 3 and 4, Normal adds 6.
bool Shown(Priority priority, Verbosity verbosity) {
    switch (verbosity) {
        case Verbosity::Quiet:
            return priority <= Priority::Warning;
        case Verbosity::Normal:
            return priority <= Priority::Info;
        case Verbosity::Verbose:
            return true;
    }
    return true;
}

bool IsJournalStream(const char* journalStream, dev_t device, ino_t inode) {
    if (journalStream == nullptr) return false;
    const std::string value = journalStream;
    const std::string expected = std::to_string(device) + ":" + std::to_string(inode);
    return value == expected;
}

ConsoleLog ConsoleLog::ForProcess(Verbosity verbosity) {
    return ConsoleLog(stdout, stderr, IsJournal(STDOUT_FILENO) || IsJournal(STDERR_FILENO),
                      verbosity);
}

void ConsoleLog::Write(Priority priority, const QString& text) {
    if (!Shown(priority, verbosity_)) return;
    Put(priority,
        journal_ ? JournalLine(priority, text) : LogLine(QDateTime::currentDateTimeUtc(), text));
}

// Not filtered by Shown, so these messages appear even under Quiet.
void ConsoleLog::Message(Priority priority, const QString& text) {
    Put(priority, journal_ ? JournalLine(priority, text) : OneLine(text));
}

void ConsoleLog::Put(Priority priority, const QString& line) {
    std::FILE* stream = priority <= Priority::Warning ? errors_ : out_;
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

}  // namespace console_log
