// The one status page: the station's latest values with their units, its time and age,
// each service's state in the services window's words, what the catch-up has left, and
// the history of the chosen period drawn as SVG. No script, nothing loaded from outside;
// it refreshes itself and follows the browser's light or dark scheme.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>

#include "web_feed.h"

namespace page_html {

// The periods a person can choose, by their query value (?period=1d).
struct PeriodChoice {
    const char* value;
    const char* words;
    std::int64_t seconds;
};
inline constexpr std::array<PeriodChoice, 4> kPeriods{{
    {"6h", "6 hours", 6 * 3600},
    {"1d", "day", 86400},
    {"3d", "3 days", 3 * 86400},
    {"7d", "week", 7 * 86400},
}};
// The period of the query's value; the day for anything else.
const PeriodChoice& ChoosePeriod(const QString& value);

// How often the page reloads itself.
inline constexpr int kRefreshSeconds = 60;

QByteArray Render(const web_feed::Status& status, const web_feed::History& history,
                  const PeriodChoice& period);

}  // namespace page_html
