// The two value sets the settings writer alternates between: every settings key the
// program writes, with values of different lengths so a torn file cannot pass for either.
#pragma once

#include <array>

#include "settings_keys.h"

namespace robustness_test {

struct SettingValues {
    settings_keys::Key key;
    const char* first;
    const char* second;
};

inline constexpr std::array<SettingValues, 7> kSettingSets{{
    {settings_keys::ID, "IKILLA1", "IKILLBB22"},
    {settings_keys::PASSWORD, "alpha-pass", "beta pass, the 2nd"},
    {settings_keys::TInterval, "5", "15"},
    {settings_keys::Pathcurrdat, "/srv/station-a", "/srv/station-b/with a longer name"},
    {settings_keys::AutoSending, "1", "0"},
    {settings_keys::PosTop, "1440", "300"},
    {settings_keys::PosLeft, "2880", "45"},
}};

}  // namespace robustness_test
