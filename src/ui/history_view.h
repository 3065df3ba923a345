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

// The window looks back this far from now.
inline constexpr std::int64_t kSpanSeconds = 24 * 60 * 60;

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

// What a screen reader hears of one series: "no readings", or
// "96 readings from 3.1 to 14.2 °C, the last 9.8 °C".
std::string SeriesSummary(const std::vector<ValuePoint>& points, const char* unit);

}  // namespace history_view
