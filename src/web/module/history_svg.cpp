#include "history_svg.h"

#include <algorithm>
#include <cmath>

namespace history_svg {
namespace {

// The drawing's own units; it is stretched to the width it is given.
constexpr int kWidth = 600;
constexpr int kHeight = 120;
constexpr int kPad = 6;  // above and below the line
constexpr int kStripHeight = 12;
constexpr double kMarkWidth = 1.5;
// Marks this close (in the drawing's units, a 600th of the width) are joined.
constexpr double kJoinGap = 4;
// Points of a line: at most one per this many units.
constexpr double kStep = 2;

double ValueOf(const observation_store::ChartPoint& point, Quantity quantity) {
    switch (quantity) {
        case Quantity::Temperature:
            return point.temperatureC;
        case Quantity::Pressure:
            return point.pressureHpa;
        case Quantity::Wind:
            return point.windKmh;
    }
    return NAN;
}

const char* ClassOf(Quantity quantity) {
    switch (quantity) {
        case Quantity::Temperature:
            return "t";
        case Quantity::Pressure:
            return "p";
        case Quantity::Wind:
            return "w";
    }
    return "";
}

double X(std::int64_t t, const Period& period) {
    const double span =
        static_cast<double>(std::max<std::int64_t>(1, period.toUtc - period.fromUtc));
    return kWidth * static_cast<double>(t - period.fromUtc) / span;
}

QString N(double value) { return QString::number(value, 'f', 1); }

QString Open(int height) {
    return QStringLiteral(
               "<svg viewBox=\"0 0 %1 %2\" preserveAspectRatio=\"none\" "
               "aria-hidden=\"true\" style=\"height:%3px\">")
        .arg(kWidth)
        .arg(height)
        .arg(height);
}

}  // namespace

Chart LineChart(const std::vector<observation_store::ChartPoint>& points, Quantity quantity,
                const Period& period) {
    // One point per horizontal step: the last one in it.
    std::vector<std::pair<double, double>> kept;
    int lastStep = -1;
    for (const observation_store::ChartPoint& point : points) {
        if (point.stationSeconds < period.fromUtc || point.stationSeconds > period.toUtc) continue;
        const double x = X(point.stationSeconds, period);
        const int step = static_cast<int>(x / kStep);
        const double value = ValueOf(point, quantity);
        if (step == lastStep && !kept.empty())
            kept.back() = {x, value};
        else
            kept.emplace_back(x, value);
        lastStep = step;
    }
    Chart chart;
    for (const auto& [x, value] : kept) {
        if (std::isnan(value)) continue;
        chart.low = std::min(chart.low.value_or(value), value);
        chart.high = std::max(chart.high.value_or(value), value);
    }
    chart.svg = Open(kHeight) +
                QStringLiteral("<rect class=\"frame\" x=\"0\" y=\"0\" width=\"%1\" height=\"%2\"/>")
                    .arg(kWidth)
                    .arg(kHeight);
    if (chart.low) {
        const double flat = *chart.high - *chart.low < 0.1 ? 1.0 : 0.0;
        const double base = *chart.low - flat / 2;
        const double span = *chart.high - *chart.low + flat;
        const auto y = [&](double value) {
            return kPad + (kHeight - 2 * kPad) * (1.0 - (value - base) / span);
        };
        QString path;
        bool drawing = false;
        for (const auto& [x, value] : kept) {
            if (std::isnan(value)) {
                drawing = false;
                continue;
            }
            path += (drawing ? QStringLiteral("L") : QStringLiteral("M")) + N(x) +
                    QLatin1Char(',') + N(y(value));
            drawing = true;
        }
        chart.svg += QStringLiteral(
                         "<path class=\"line %1\" vector-effect=\"non-scaling-stroke\" "
                         "d=\"%2\"/>")
                         .arg(QLatin1String(ClassOf(quantity)), path);
    }
    chart.svg += QStringLiteral("</svg>");
    return chart;
}

QString TriesStrip(const std::vector<observation_store::Attempt>& tries, const QString& service,
                   const Period& period) {
    QString svg =
        Open(kStripHeight) +
        QStringLiteral("<rect class=\"frame\" x=\"0\" y=\"0\" width=\"%1\" height=\"%2\"/>")
            .arg(kWidth)
            .arg(kStripHeight);
    // Tries close together with the same ending are one mark: a day of tries a minute
    // is a few marks, not thousands.
    struct Mark {
        const char* result;
        bool late;
        double from, to;
    };
    std::vector<Mark> marks;
    const std::string name = service.toStdString();
    for (const observation_store::Attempt& attempt : tries) {
        if (attempt.service != name) continue;
        if (attempt.atUtcSeconds < period.fromUtc || attempt.atUtcSeconds > period.toUtc) continue;
        const char* result = attempt.result == observation_store::Result::Accepted  ? "ok"
                             : attempt.result == observation_store::Result::Refused ? "no"
                             : attempt.result == observation_store::Result::Failing ? "fail"
                                                                                    : "other";
        const double x = std::min(X(attempt.atUtcSeconds, period), kWidth - kMarkWidth);
        if (!marks.empty() && marks.back().result == result &&
            marks.back().late == attempt.catchUp && x - marks.back().to <= kJoinGap) {
            marks.back().to = std::max(marks.back().to, x);
            continue;
        }
        marks.push_back({result, attempt.catchUp, x, x});
    }
    for (const Mark& mark : marks)
        svg +=
            QStringLiteral("<rect class=\"try %1%2\" x=\"%3\" y=\"1\" width=\"%4\" height=\"%5\"/>")
                .arg(QLatin1String(mark.result), mark.late ? QStringLiteral(" late") : QString(),
                     N(mark.from), N(mark.to - mark.from + kMarkWidth))
                .arg(kStripHeight - 2);
    return svg + QStringLiteral("</svg>");
}

}  // namespace history_svg
