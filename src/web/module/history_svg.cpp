#include "history_svg.h"

#include <algorithm>
#include <cmath>

#include "render_text.h"

namespace history_svg {
namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 150;
constexpr int kLeft = 48;  // room for the value labels
constexpr int kRight = 8;
constexpr int kTop = 10;
constexpr int kBottom = 22;  // room for the time labels

struct QuantityFacts {
    const char* title;
    const char* unit;
    const char* cssClass;
};

QuantityFacts Facts(Quantity quantity) {
    switch (quantity) {
        case Quantity::Temperature:
            return {"Temperature", "°C", "t"};
        case Quantity::Pressure:
            return {"Pressure", "hPa", "p"};
        case Quantity::Wind:
            return {"Wind speed", "km/h", "w"};
    }
    return {"", "", ""};
}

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

double X(std::int64_t t, const Period& period) {
    const double span = std::max<std::int64_t>(1, period.toUtc - period.fromUtc);
    return kLeft + (kWidth - kLeft - kRight) * static_cast<double>(t - period.fromUtc) / span;
}

QString N(double value) { return QString::number(value, 'f', 1); }

QString Open(const QString& title) {
    return QStringLiteral("<svg viewBox=\"0 0 %1 %2\" "
                          "role=\"img\" aria-label=\"%3\">")
        .arg(kWidth)
        .arg(kHeight)
        .arg(title.toHtmlEscaped());
}

QString TimeLabels(const Period& period) {
    const int y = kHeight - 6;
    return QStringLiteral("<text class=\"lbl\" x=\"%1\" y=\"%2\">%3</text>"
                          "<text class=\"lbl\" x=\"%4\" y=\"%2\" text-anchor=\"end\">%5</text>")
        .arg(kLeft)
        .arg(y)
        .arg(render_text::LocalMinutes(period.fromUtc, period.utcOffsetSeconds),
             QString::number(kWidth - kRight),
             render_text::LocalMinutes(period.toUtc, period.utcOffsetSeconds));
}

}  // namespace

QString LineChart(const std::vector<observation_store::ChartPoint>& points, Quantity quantity,
                  const Period& period) {
    const QuantityFacts facts = Facts(quantity);
    const QString title = QStringLiteral("%1 (%2)").arg(QString::fromUtf8(facts.title),
                                                        QString::fromUtf8(facts.unit));
    // One point per horizontal step: the last one in it.
    std::vector<std::pair<double, double>> kept;
    int lastStep = -1;
    for (const observation_store::ChartPoint& point : points) {
        if (point.stationSeconds < period.fromUtc || point.stationSeconds > period.toUtc) continue;
        const double x = X(point.stationSeconds, period);
        const int step = static_cast<int>(x);
        const double value = ValueOf(point, quantity);
        if (step == lastStep && !kept.empty()) kept.back() = {x, value};
        else kept.emplace_back(x, value);
        lastStep = step;
    }
    double low = INFINITY, high = -INFINITY;
    for (const auto& [x, value] : kept) {
        if (std::isnan(value)) continue;
        low = std::min(low, value);
        high = std::max(high, value);
    }
    QString svg = Open(title);
    svg += QStringLiteral("<rect class=\"frame\" x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\"/>")
               .arg(kLeft)
               .arg(kTop)
               .arg(kWidth - kLeft - kRight)
               .arg(kHeight - kTop - kBottom);
    if (!std::isfinite(low)) {
        svg += QStringLiteral("<text class=\"lbl\" x=\"%1\" y=\"%2\" text-anchor=\"middle\">"
                              "no readings in this period</text>")
                   .arg(kWidth / 2)
                   .arg(kHeight / 2);
    } else {
        const double span = high - low < 0.1 ? 1.0 : high - low;
        const double base = high - low < 0.1 ? low - 0.5 : low;
        const auto y = [&](double value) {
            return kTop + (kHeight - kTop - kBottom) * (1.0 - (value - base) / span);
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
        svg += QStringLiteral("<path class=\"line %1\" d=\"%2\"/>")
                   .arg(QLatin1String(facts.cssClass), path);
        svg += QStringLiteral("<text class=\"lbl\" x=\"%1\" y=\"%2\" text-anchor=\"end\">%3</text>")
                   .arg(kLeft - 4)
                   .arg(N(y(high) + 4), N(high));
        svg += QStringLiteral("<text class=\"lbl\" x=\"%1\" y=\"%2\" text-anchor=\"end\">%3</text>")
                   .arg(kLeft - 4)
                   .arg(N(y(low) + 4), N(low));
    }
    svg += TimeLabels(period);
    svg += QStringLiteral("</svg>");
    return svg;
}

QString TriesStrip(const std::vector<observation_store::Attempt>& tries,
                   const std::vector<QString>& services, const Period& period) {
    constexpr int kRow = 22;
    const int height = kTop + kRow * static_cast<int>(std::max<std::size_t>(1, services.size())) + kBottom;
    QString svg = QStringLiteral("<svg viewBox=\"0 0 %1 %2\" "
                                 "role=\"img\" aria-label=\"Tries by service\">")
                      .arg(kWidth)
                      .arg(height);
    for (std::size_t row = 0; row < services.size(); ++row) {
        const int top = kTop + kRow * static_cast<int>(row);
        svg += QStringLiteral("<text class=\"lbl\" x=\"%1\" y=\"%2\" text-anchor=\"end\">%3</text>"
                              "<rect class=\"frame\" x=\"%4\" y=\"%5\" width=\"%6\" height=\"%7\"/>")
                   .arg(kLeft - 4)
                   .arg(top + 15)
                   .arg(services[row].left(10).toHtmlEscaped())
                   .arg(kLeft)
                   .arg(top + 2)
                   .arg(kWidth - kLeft - kRight)
                   .arg(kRow - 4);
        for (const observation_store::Attempt& attempt : tries) {
            if (QString::fromStdString(attempt.service) != services[row]) continue;
            if (attempt.atUtcSeconds < period.fromUtc || attempt.atUtcSeconds > period.toUtc)
                continue;
            const char* result = attempt.result == observation_store::Result::Accepted  ? "ok"
                                 : attempt.result == observation_store::Result::Refused ? "no"
                                 : attempt.result == observation_store::Result::Failing ? "fail"
                                                                                        : "other";
            svg += QStringLiteral("<rect class=\"try %1%2\" x=\"%3\" y=\"%4\" width=\"2\" "
                                  "height=\"%5\"/>")
                       .arg(QLatin1String(result),
                            attempt.catchUp ? QStringLiteral(" late") : QString(),
                            N(X(attempt.atUtcSeconds, period) - 1))
                       .arg(top + 4)
                       .arg(kRow - 8);
        }
    }
    if (services.empty())
        svg += QStringLiteral("<text class=\"lbl\" x=\"%1\" y=\"%2\" text-anchor=\"middle\">"
                              "no service is on</text>")
                   .arg(kWidth / 2)
                   .arg(kTop + 15);
    const int y = height - 6;
    svg += QStringLiteral("<text class=\"lbl\" x=\"%1\" y=\"%2\">%3</text>"
                          "<text class=\"lbl\" x=\"%4\" y=\"%2\" text-anchor=\"end\">%5</text>")
               .arg(kLeft)
               .arg(y)
               .arg(render_text::LocalMinutes(period.fromUtc, period.utcOffsetSeconds),
                    QString::number(kWidth - kRight),
                    render_text::LocalMinutes(period.toUtc, period.utcOffsetSeconds));
    svg += QStringLiteral("</svg>");
    return svg;
}

}  // namespace history_svg
