// What each service's cycle remembers across runs, so that a cron job's --once keeps a
// service's own pace and a restart never sends an accepted observation again: the time of
// its last send and the station time it last accepted. One small INI file per settings
// file in the state folder, one section per service, replaced whole at every write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "profile_files.h"

namespace service_memory {

struct Remembered {
    std::optional<std::int64_t> lastSendUtcSeconds;
    std::optional<std::int64_t> lastAcceptedStationSeconds;  // as dateutc counts them
};

// The file for places' settings file in places.stateFolder; "" when there is no state
// folder (nothing is kept).
std::string FilePath(const profile_files::Places& places);

// What the file holds for the service; nothing when it has no (usable) values.
Remembered Read(const std::string& file, const char* service);

// Replaces the service's values in the file, making its folder (0700) when missing; the
// reason when it could not, "" on success.
std::string Write(const std::string& file, const char* service, const Remembered& remembered);

}  // namespace service_memory
