// Where a program started without --config keeps its settings: beside the executable
// when a file stands there or could be made there, else in the user's config folder.
#include <gtest/gtest.h>

#include "profile_files.h"

namespace {

struct PlaceCase {
    const char* name;
    profile_files::SettingsFileFacts facts;
    std::string expected;
};

class ChooseSettingsFileTest : public testing::TestWithParam<PlaceCase> {};

TEST_P(ChooseSettingsFileTest, FollowsTheRule) {
    EXPECT_EQ(profile_files::ChooseSettingsFile(GetParam().facts), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Facts, ChooseSettingsFileTest,
    testing::Values(PlaceCase{"portable_folder_writable",
                              {"/home/ws/morvent", "morvent", false, true, "", "/home/ws"},
                              "/home/ws/morvent/morvent.cfg"},
                    PlaceCase{"file_beside_always_wins",
                              {"/usr/bin", "morvent", true, false, "/home/ws/cfg", "/home/ws"},
                              "/usr/bin/morvent.cfg"},
                    PlaceCase{"file_beside_and_writable",
                              {"/opt/m", "morvent", true, true, "/x", "/home/ws"},
                              "/opt/m/morvent.cfg"},
                    PlaceCase{"installed_with_xdg_config_home",
                              {"/usr/bin", "morvent", false, false, "/home/ws/cfg", "/home/ws"},
                              "/home/ws/cfg/morvent/morvent.cfg"},
                    PlaceCase{"installed_without_xdg_config_home",
                              {"/usr/bin", "morvent", false, false, "", "/home/ws"},
                              "/home/ws/.config/morvent/morvent.cfg"},
                    PlaceCase{"relative_xdg_config_home_is_ignored",
                              {"/usr/local/bin", "morvent", false, false, "cfg", "/home/ws"},
                              "/home/ws/.config/morvent/morvent.cfg"},
                    // The user's file keeps the program's name, whatever the executable is called.
                    PlaceCase{"renamed_executable_installed",
                              {"/usr/bin", "morvent-test", false, false, "", "/home/ws"},
                              "/home/ws/.config/morvent/morvent.cfg"},
                    PlaceCase{"renamed_executable_portable",
                              {"/srv/ws", "relay", false, true, "", "/home/ws"},
                              "/srv/ws/relay.cfg"}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

}  // namespace
