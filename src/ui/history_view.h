// What the history window shows, worked out from the store's rows: one strip per service
// with its attempts by mark and their counts, and the three values sent, without the
// readings that are not numbers. No widgets here, so that it is tested with tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "observation_store.h"

namespace history_view {

// The window looks back over one of these periods from now.
enum class Period { Day, Week, Month, All };
inline constexpr std::array<Period, 4> kAllPeriods = {Period::Day, Period::Week, Period::Month,
                                                      Period::All};
// The period's length in seconds; 0 for All (back to the oldest stored).
std::int64_t PeriodSeconds(Period period);
// "the last day", "the last week", "the last 30 days", "all the history kept".
const char* PeriodWords(Period period);
// The first second shown: now less the period, or for All the oldest of the two times given
// (the first attempt's and the first reading's, 0 when none), and never after now less a day.
std::int64_t PeriodStart(Period period, std::int64_t now, std::int64_t oldestAttempt,
                         std::int64_t oldestReading);
// How the time axis labels a span: "HH:mm" for a day, "ddd HH:mm" up to a week, "d MMM" up
// to a year, "MMM yyyy" beyond (Qt's date format).
const char* TimeFormat(std::int64_t spanSeconds);

// How an attempt is marked. A caught-up one is an accepted catch-up, counted apart from
// the live acceptances; a catch-up that was not accepted counts by its result.
enum class Mark { Accepted, Refused, Failing, CaughtUp, Other };
inline constexpr std::size_t kMarks = 5;
inline constexpr std::array<Mark, kMarks> kAllMarks = {Mark::Accepted, Mark::Refused, Mark::Failing,
                                                       Mark::CaughtUp, Mark::Other};

Mark MarkOf(const observation_store::Attempt& attempt);
// "accepted", "refused", "failing", "caught up", "not accepted".
const char* MarkWords(Mark mark);

// One service's strip: its attempts' times (UTC seconds, oldest first) by mark.
struct ServiceRow {
    std::string service;
    std::array<std::vector<std::int64_t>, kMarks> times;

    std::size_t Count(Mark mark) const { return times[static_cast<std::size_t>(mark)].size(); }
};

// One row per service with an attempt made in [from, to]: the services of kServices in
// their order (Weather Underground first), then any other name (a service since removed)
// in alphabetical order.
std::vector<ServiceRow> ServiceRows(const std::vector<observation_store::Attempt>& attempts,
                                    std::int64_t from, std::int64_t to);

// "WU: 1,430 accepted, 2 refused, 5 failing, 12 caught up", with ", 3 not accepted" added
// only when there are such attempts.
std::string CountsLine(const ServiceRow& row);

// A number with its thousands grouped by commas: "1,430".
std::string Grouped(std::size_t number);

struct ValuePoint {
    std::int64_t stationSeconds = 0;
    double value = 0;
};

struct ValueSeries {
    std::vector<ValuePoint> temperatureC;
    std::vector<ValuePoint> pressureHpa;
    std::vector<ValuePoint> windKmh;
};

// The three series of the observations with a station time in [from, to]; a value that is
// not a finite number is left out of its series only.
ValueSeries Values(const std::vector<observation_store::ChartPoint>& points, std::int64_t from,
                   std::int64_t to);

// A value axis that people read: from low to high widened to round numbers, with at most
// maxSteps steps of 1, 2 or 5 times a power of ten, so every label has room and reads whole.
struct Scale {
    double min = 0;
    double max = 1;
    double step = 1;
    int decimals = 0;  // the step's own decimals: 0.5 -> 1, 2 -> 0
};
Scale NiceScale(double low, double high, int maxSteps);

// At most maxPoints of a series for drawing: the lowest and highest of each of maxPoints / 2
// equal stretches of time, in time order, so that peaks stay; a shorter series is kept whole.
std::vector<ValuePoint> Thinned(const std::vector<ValuePoint>& points, std::size_t maxPoints);

// The times of one mark for drawing, sorted times in [from, to]: one per slot of (to - from)
// / slotCount, the first of each, since marks closer than a slot cover one another.
std::vector<std::int64_t> DrawnTimes(const std::vector<std::int64_t>& times, std::int64_t from,
                                     std::int64_t to, std::size_t slotCount);

// What a screen reader hears of one series: "no readings", or
// "96 readings from 3.1 to 14.2 °C, the last 9.8 °C".
std::string SeriesSummary(const std::vector<ValuePoint>& points, const char* unit);

}  // namespace history_view
