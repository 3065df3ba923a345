// The stations a run will upload: each service that is on with its station ID, for the
// locks that keep a second settings file from uploading the same station.
#pragma once

#include <vector>

#include "relay.h"
#include "single_instance.h"

namespace station_list {

inline std::vector<single_instance::StationLocks::Station> StationsOf(const relay::Relay& relay) {
    std::vector<single_instance::StationLocks::Station> stations;
    for (const auto& cycle : relay.services())
        if (cycle->enabled()) stations.push_back({cycle->service().name, cycle->stationId()});
    return stations;
}

}  // namespace station_list
