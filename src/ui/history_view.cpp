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

std::int64_t PeriodSeconds(Period period) {
    constexpr std::int64_t kDay = 24 * 60 * 60;
    switch (period) {
        case Period::Day:
            return kDay;
        case Period::Week:
            return 7 * kDay;
        case Period::Month:
            return 30 * kDay;
        case Period::All:
            break;
    }
    return 0;
}

const char* PeriodWords(Period period) {
    switch (period) {
        case Period::Day:
            return "the last day";
        case Period::Week:
            return "the last week";
        case Period::Month:
            return "the last 30 days";
        case Period::All:
            break;
    }
    return "all the history kept";
}

std::int64_t PeriodStart(Period period, std::int64_t now, std::int64_t oldestAttempt,
                         std::int64_t oldestReading) {
    const std::int64_t aDayBack = now - PeriodSeconds(Period::Day);
    if (period != Period::All) return now - PeriodSeconds(period);
    std::int64_t oldest = aDayBack;
    for (const std::int64_t at : {oldestAttempt, oldestReading})
        if (at > 0 && at < oldest) oldest = at;
    return oldest;
}

const char* TimeFormat(std::int64_t spanSeconds) {
    constexpr std::int64_t kDay = 24 * 60 * 60;
    if (spanSeconds <= kDay + 60) return "HH:mm";
    if (spanSeconds <= 7 * kDay + 60) return "ddd HH:mm";
    if (spanSeconds <= 366 * kDay) return "d MMM";
    return "MMM yyyy";
}

Scale NiceScale(double low, double high, int maxSteps) {
    if (!std::isfinite(low) || !std::isfinite(high)) return {};
    if (low > high) std::swap(low, high);
    maxSteps = std::max(maxSteps, 1);
    // A flat line gets a unit of room each side, so it is drawn inside the chart.
    if (high - low < 1e-9) {
        low -= 1;
        high += 1;
    }
    const double rough = (high - low) / maxSteps;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    for (const double factor : {1.0, 2.0, 5.0, 10.0, 20.0}) {
        step = factor * power;
        const double steps = std::ceil(high / step - 1e-9) - std::floor(low / step + 1e-9);
        if (steps <= maxSteps) break;
    }
    Scale scale;
    scale.step = step;
    scale.min = std::floor(low / step + 1e-9) * step;
    scale.max = std::ceil(high / step - 1e-9) * step;
    if (scale.max <= scale.min) scale.max = scale.min + step;
    scale.decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    return scale;
}

std::vector<ValuePoint> Thinned(const std::vector<ValuePoint>& points, std::size_t maxPoints) {
    if (points.size() <= maxPoints || maxPoints < 2) return points;
    const std::size_t stretches = maxPoints / 2;
    const std::int64_t first = points.front().stationSeconds;
    const std::int64_t span = std::max<std::int64_t>(points.back().stationSeconds - first, 1);
    std::vector<ValuePoint> kept;
    kept.reserve(maxPoints);
    std::size_t at = 0;
    for (std::size_t stretch = 0; stretch < stretches && at < points.size(); ++stretch) {
        const std::int64_t end =
            first + static_cast<std::int64_t>((static_cast<double>(span) * (stretch + 1)) /
                                              static_cast<double>(stretches));
        std::size_t low = at, high = at;
        std::size_t next = at;
        while (next < points.size() &&
               (points[next].stationSeconds <= end || stretch + 1 == stretches)) {
            if (points[next].value < points[low].value) low = next;
            if (points[next].value > points[high].value) high = next;
            ++next;
        }
        if (next == at) continue;
        kept.push_back(points[std::min(low, high)]);
        if (low != high) kept.push_back(points[std::max(low, high)]);
        at = next;
    }
    return kept;
}

std::vector<std::int64_t> DrawnTimes(const std::vector<std::int64_t>& times, std::int64_t from,
                                     std::int64_t to, std::size_t slotCount) {
    std::vector<std::int64_t> drawn;
    const double slot =
        slotCount == 0
            ? 1.0
            : std::max(1.0, static_cast<double>(to - from) / static_cast<double>(slotCount));
    std::int64_t lastSlot = -1;
    for (const std::int64_t at : times) {
        if (at < from || at > to) continue;
        const auto index = static_cast<std::int64_t>(static_cast<double>(at - from) / slot);
        if (index == lastSlot) continue;
        lastSlot = index;
        drawn.push_back(at);
    }
    return drawn;
}

}  // namespace history_view
