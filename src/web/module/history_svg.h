// The history drawn on the server as SVG, so the page needs no script: a line per value
// over the period, and a strip per service of its tries coloured by how they ended.
#pragma once

#include <QString>
#include <vector>

#include "observation_store.h"

namespace history_svg {

struct Period {
    std::int64_t fromUtc;
    std::int64_t toUtc;
    int utcOffsetSeconds;  // the box's clock, for the time labels
};

enum class Quantity { Temperature, Pressure, Wind };

// One chart of a value over the period, with its lowest and highest value and the times at
// its ends labelled; a line broken where the station gave no value. Points are at most
// one per horizontal step. Says so in words when the period holds none.
QString LineChart(const std::vector<observation_store::ChartPoint>& points, Quantity quantity,
                  const Period& period);

// One row per service named, a mark per try at its time: accepted, refused, failing,
// other, caught up (hollow).
QString TriesStrip(const std::vector<observation_store::Attempt>& tries,
                   const std::vector<QString>& services, const Period& period);

}  // namespace history_svg
