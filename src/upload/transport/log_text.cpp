#include "transport/log_text.h"

namespace log_text {

QString ForLog(const QString& text) {
    const bool cut = text.size() > kMaxLogCharacters;
    qsizetype end = cut ? kMaxLogCharacters : text.size();
    // Never half a surrogate pair at the cut.
    if (cut && text.at(end - 1).isHighSurrogate()) --end;
    QString out;
    out.reserve(end + 8);
    for (qsizetype i = 0; i < end; ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
            out += QStringLiteral("\\x%1").arg(static_cast<uint>(u), 2, 16, QLatin1Char('0'));
        else
            out += text.at(i);
    }
    if (cut) out += QStringLiteral("...");
    return out;
}

}  // namespace log_text
