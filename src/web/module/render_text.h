// Small shared pieces of the page's answers: times in ISO 8601 and as a person reads them,
// ages in words, numbers with their decimals.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace render_text {

// "2027-01-01T10:40:00Z".
QString IsoUtc(std::int64_t utcSeconds);
// "2027-01-01 11:40" on the box's clock.
QString LocalMinutes(std::int64_t utcSeconds, int utcOffsetSeconds);
// "HH:MM" on the box's clock.
QString LocalHoursMinutes(std::int64_t utcSeconds, int utcOffsetSeconds);
// "just now", "42 s ago", "3 min ago", "2 h 5 min ago", "3 days ago"; "in the future" for
// a negative age.
QString AgeWords(std::int64_t seconds);
// The value with its decimals ("21.5"); "—" for none.
QString Number(std::optional<double> value, int decimals);

}  // namespace render_text
