// The history drawn on the server as SVG, so the page needs no script: a line per value
// over the period, and a strip per service of its tries coloured by how they ended. The
// pictures stretch to the page's width; their words (names, times, lowest and highest)
// are the page's own text, so they read the same on a phone and on a wide screen.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "observation_store.h"

namespace history_svg {

struct Period {
    std::int64_t fromUtc;
    std::int64_t toUtc;
};

enum class Quantity { Temperature, Pressure, Wind };

struct Chart {
    QString svg;
    std::optional<double> low, high;  // nullopt: no value in the period
};

// One chart of a value over the period; a line broken where the station gave no value, at
// most one point per horizontal step.
Chart LineChart(const std::vector<observation_store::ChartPoint>& points, Quantity quantity,
                const Period& period);

// The strip of one service: a mark per try at its time, by how it ended (accepted,
// refused, failing, other; caught up ones paler).
QString TriesStrip(const std::vector<observation_store::Attempt>& tries, const QString& service,
                   const Period& period);

}  // namespace history_svg
