#include "render_text.h"

#include <QDateTime>
#include <QTimeZone>

namespace render_text {
namespace {

QDateTime Local(std::int64_t utcSeconds, int utcOffsetSeconds) {
    return QDateTime::fromSecsSinceEpoch(utcSeconds, QTimeZone(utcOffsetSeconds));
}

}  // namespace

QString IsoUtc(std::int64_t utcSeconds) {
    return QDateTime::fromSecsSinceEpoch(utcSeconds, QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

QString LocalMinutes(std::int64_t utcSeconds, int utcOffsetSeconds) {
    return Local(utcSeconds, utcOffsetSeconds).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString LocalHoursMinutes(std::int64_t utcSeconds, int utcOffsetSeconds) {
    return Local(utcSeconds, utcOffsetSeconds).toString(QStringLiteral("HH:mm"));
}

QString AgeWords(std::int64_t seconds) {
    if (seconds < -60) return QStringLiteral("in the future");
    if (seconds < 5) return QStringLiteral("just now");
    if (seconds < 60) return QStringLiteral("%1 s ago").arg(seconds);
    if (seconds < 3600) return QStringLiteral("%1 min ago").arg(seconds / 60);
    if (seconds < 2 * 86400)
        return QStringLiteral("%1 h %2 min ago").arg(seconds / 3600).arg(seconds % 3600 / 60);
    return QStringLiteral("%1 days ago").arg(seconds / 86400);
}

QString Number(std::optional<double> value, int decimals) {
    if (!value) return QStringLiteral("—");
    return QString::number(*value, 'f', decimals);
}

}  // namespace render_text
