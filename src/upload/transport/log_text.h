// Text that came from the network, made safe for one log line.
#pragma once

#include <QString>

namespace log_text {

// Longest part of a network text that reaches a log line, in characters.
inline constexpr qsizetype kMaxLogCharacters = 200;

// The first 200 characters of text ("..." marks a cut), every control character (line
// breaks, escape, the C1 range) written as \xNN, so a server can neither flood the log
// nor fake a line or drive the terminal.
QString ForLog(const QString& text);

}  // namespace log_text
