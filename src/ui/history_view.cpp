#include "history_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "services/upload_services.h"

namespace history_view {
namespace {

using observation_store::Result;

// Where a service's row goes: its place in kServices, the others after them.
std::size_t RankOf(const std::string& service) {
    const auto& services = upload_services::kServices;
    for (std::size_t i = 0; i < services.size(); ++i)
        if (service == services[i].name) return i;
    return services.size();
}

std::string OneDecimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    // "-0.0" reads as a different value from "0.0" to a listener.
    return std::string(text) == "-0.0" ? "0.0" : text;
}

void AddIfNumber(std::vector<ValuePoint>& series, std::int64_t seconds, double value) {
    if (std::isfinite(value)) series.push_back({seconds, value});
}

}  // namespace

Mark MarkOf(const observation_store::Attempt& attempt) {
    switch (attempt.result) {
        case Result::Accepted:
            return attempt.catchUp ? Mark::CaughtUp : Mark::Accepted;
        case Result::Refused:
            return Mark::Refused;
        case Result::Failing:
            return Mark::Failing;
        case Result::Other:
            break;
    }
    return Mark::Other;
}

const char* MarkWords(Mark mark) {
    switch (mark) {
        case Mark::Accepted:
            return "accepted";
        case Mark::Refused:
            return "refused";
        case Mark::Failing:
            return "failing";
        case Mark::CaughtUp:
            return "caught up";
        case Mark::Other:
            break;
    }
    return "not accepted";
}

std::vector<ServiceRow> ServiceRows(const std::vector<observation_store::Attempt>& attempts,
                                    std::int64_t from, std::int64_t to) {
    std::map<std::string, ServiceRow> byName;
    for (const observation_store::Attempt& attempt : attempts) {
        if (attempt.atUtcSeconds < from || attempt.atUtcSeconds > to) continue;
        ServiceRow& row = byName[attempt.service];
        row.service = attempt.service;
        row.times[static_cast<std::size_t>(MarkOf(attempt))].push_back(attempt.atUtcSeconds);
    }
    std::vector<ServiceRow> rows;
    for (auto& [name, row] : byName) {
        for (auto& times : row.times) std::sort(times.begin(), times.end());
        rows.push_back(std::move(row));
    }
    // The map gave alphabetical order; a stable sort by rank keeps it among the others.
    std::stable_sort(rows.begin(), rows.end(), [](const ServiceRow& a, const ServiceRow& b) {
        return RankOf(a.service) < RankOf(b.service);
    });
    return rows;
}

std::string Grouped(std::size_t number) {
    std::string digits = std::to_string(number);
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

std::string CountsLine(const ServiceRow& row) {
    std::string line = row.service + ": ";
    const Mark shown[] = {Mark::Accepted, Mark::Refused, Mark::Failing, Mark::CaughtUp};
    for (const Mark mark : shown) {
        if (mark != Mark::Accepted) line += ", ";
        line += Grouped(row.Count(mark)) + " " + MarkWords(mark);
    }
    if (const std::size_t other = row.Count(Mark::Other); other > 0)
        line += ", " + Grouped(other) + " " + MarkWords(Mark::Other);
    return line;
}

ValueSeries Values(const std::vector<observation_store::ChartPoint>& points, std::int64_t from,
                   std::int64_t to) {
    ValueSeries series;
    for (const observation_store::ChartPoint& point : points) {
        if (point.stationSeconds < from || point.stationSeconds > to) continue;
        AddIfNumber(series.temperatureC, point.stationSeconds, point.temperatureC);
        AddIfNumber(series.pressureHpa, point.stationSeconds, point.pressureHpa);
        AddIfNumber(series.windKmh, point.stationSeconds, point.windKmh);
    }
    return series;
}

std::string SeriesSummary(const std::vector<ValuePoint>& points, const char* unit) {
    if (points.empty()) return "no readings";
    const auto [low, high] = std::minmax_element(
        points.begin(), points.end(),
        [](const ValuePoint& a, const ValuePoint& b) { return a.value < b.value; });
    const std::string u = std::string(" ") + unit;
    const std::string count =
        points.size() == 1 ? std::string("1 reading") : Grouped(points.size()) + " readings";
    return count + " from " + OneDecimal(low->value) + " to " + OneDecimal(high->value) + u +
           ", the last " + OneDecimal(points.back().value) + u;
}

}  // namespace history_view
