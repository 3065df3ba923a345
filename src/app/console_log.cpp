#include "console_log.h"

namespace console_log {

QString LogLine(const QDateTime& moment, const QString& text) {
    QString oneLine = text;
    oneLine.replace(u'\r', u' ').replace(u'\n', u' ');
    return moment.toUTC().toString(Qt::ISODate) + u' ' + oneLine;
}

void ConsoleLog::Line(const QString& text) {
    Plain(LogLine(QDateTime::currentDateTimeUtc(), text));
}

void ConsoleLog::Plain(const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream_);
    std::fflush(stream_);
}

}  // namespace console_log
