// Where a program started without --config keeps its settings: beside the executable
// when a file stands there or a portable program could make one there, else in the
// user's config folder; and where an installed program's reply file goes.
#include <gtest/gtest.h>

#include "profile_files.h"

namespace {

// Checks the rules that turn facts about a program's folder into the places it uses: which
// settings file, whether it counts as installed, and where the reply file goes. The functions get
// their facts as arguments, so paths such as /usr/bin need not exist or be writable on the test
// machine. The groups are independent: the tests for the settings file and the reply folder are
// handed the installed flag and do not work it out from the path.
struct PlaceCase {
    const char* name;
    profile_files::SettingsFileFacts facts;
    std::string expected;
};

class ChooseSettingsFileTest : public testing::TestWithParam<PlaceCase> {};

// The rows fix an order of decisions. An installed program goes to the config folder, even with a
// file beside it or a writable folder. Otherwise a file beside the program or a writable folder
// keeps the settings there, and with neither the config folder is used. Thus /srv/ro with a file
// gives /srv/ro/morvent.cfg, and without one /home/ws/.config/morvent/morvent.cfg.
TEST_P(ChooseSettingsFileTest, FollowsTheRule) {
    EXPECT_EQ(profile_files::ChooseSettingsFile(GetParam().facts), GetParam().expected);
}

// Facts: programFolder, baseName, fileBeside, folderWritable, installed, XDG_CONFIG_HOME, home.
INSTANTIATE_TEST_SUITE_P(
    Facts, ChooseSettingsFileTest,
    testing::Values(
        PlaceCase{"portable_folder_writable",
                  {"/home/ws/morvent", "morvent", false, true, false, "", "/home/ws"},
                  "/home/ws/morvent/morvent.cfg"},
        // One file for the window, the console runs and the user unit of an installed
        // program, whatever an earlier portable run left beside it.
        PlaceCase{"file_beside_an_installed_program_is_not_read",
                  {"/usr/bin", "morvent", true, false, true, "/home/ws/cfg", "/home/ws"},
                  "/home/ws/cfg/morvent/morvent.cfg"},
        PlaceCase{"installed_in_the_users_prefix",
                  {"/home/ws/.local/bin", "morvent", true, true, true, "", "/home/ws"},
                  "/home/ws/.config/morvent/morvent.cfg"},
        PlaceCase{"file_beside_a_portable_program_wins",
                  {"/srv/ro", "morvent", true, false, false, "/x", "/home/ws"},
                  "/srv/ro/morvent.cfg"},
        PlaceCase{"installed_with_xdg_config_home",
                  {"/usr/bin", "morvent", false, false, true, "/home/ws/cfg", "/home/ws"},
                  "/home/ws/cfg/morvent/morvent.cfg"},
        PlaceCase{"installed_without_xdg_config_home",
                  {"/usr/bin", "morvent", false, false, true, "", "/home/ws"},
                  "/home/ws/.config/morvent/morvent.cfg"},
        // Root can write /usr/bin, which is still no place for a user's settings.
        PlaceCase{"installed_and_writable_as_root",
                  {"/usr/bin", "morvent", false, true, true, "", "/root"},
                  "/root/.config/morvent/morvent.cfg"},
        PlaceCase{"installed_under_opt_as_root",
                  {"/opt/morvent/bin", "morvent", false, true, true, "/root/c", "/root"},
                  "/root/c/morvent/morvent.cfg"},
        PlaceCase{"relative_xdg_config_home_is_ignored",
                  {"/usr/local/bin", "morvent", false, false, true, "cfg", "/home/ws"},
                  "/home/ws/.config/morvent/morvent.cfg"},
        PlaceCase{"portable_folder_read_only",
                  {"/srv/ro", "morvent", false, false, false, "", "/home/ws"},
                  "/home/ws/.config/morvent/morvent.cfg"},
        // The user's file keeps the program's name, whatever the executable is called.
        PlaceCase{"renamed_executable_installed",
                  {"/usr/bin", "morvent-test", false, false, true, "", "/home/ws"},
                  "/home/ws/.config/morvent/morvent.cfg"},
        PlaceCase{"renamed_executable_portable",
                  {"/srv/ws", "relay", false, true, false, "", "/home/ws"},
                  "/srv/ws/relay.cfg"}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

struct InstalledCase {
    const char* folder;
    // Whether the window module stands in the same folder as the program, which marks a build tree
    // or an unpacked copy.
    bool moduleBeside;
    bool installed;
};

// A last folder named bin counts as installed, with or without a trailing slash, unless the module
// stands beside the program: /home/ws/bin with its module is not installed. Under a system prefix
// the module changes nothing, as /usr/local/bin shows. A missing module is not enough by itself,
// so lone-copy is not installed, and cabin shows that the whole folder name has to match.
TEST(IsInstalled, AnyPrefixButABuildOrUnpackedFolder) {
    const InstalledCase cases[] = {
        {"/usr/bin", false, true},           {"/usr/local/bin", true, true},
        {"/home/ws/.local/bin", false, true}, {"/home/ws/.local/bin/", false, true},
        {"/opt/morvent/bin", false, true},   {"/home/ws/morvent/build/src/app", true, false},
        {"/home/ws/unpacked", true, false},  {"/home/ws/lone-copy", false, false},
        {"/home/ws/bin", true, false},       {"/home/ws/cabin", false, false},
    };
    // One loop covers the table, and EXPECT lets it go on after a failure; the text behind it
    // tells which row failed.
    for (const InstalledCase& c : cases)
        EXPECT_EQ(profile_files::IsInstalled(c.folder, c.moduleBeside), c.installed)
            << c.folder << (c.moduleBeside ? " with its module" : "");
}

struct PrefixCase {
    const char* folder;
    bool installed;
};

class UnderSystemPrefixTest : public testing::TestWithParam<PrefixCase> {};

// This is the narrower question: /home/ws/.local/bin counts as installed in the test above but is
// not under a system prefix.
TEST_P(UnderSystemPrefixTest, KnowsTheSystemFolders) {
    EXPECT_EQ(profile_files::UnderSystemPrefix(GetParam().folder), GetParam().installed)
        << GetParam().folder;
}

// The prefix has to match whole path parts from the root on. So /usr itself counts, while
// /usrlocal/bin and /optional merely begin with the same letters, and /tmp/usr/bin has the part in
// the wrong place. An empty folder is under no prefix.
INSTANTIATE_TEST_SUITE_P(
    Folders, UnderSystemPrefixTest,
    testing::Values(PrefixCase{"/usr/bin", true}, PrefixCase{"/usr/local/bin", true},
                    PrefixCase{"/opt/morvent/bin", true}, PrefixCase{"/usr", true},
                    PrefixCase{"/bin", true}, PrefixCase{"/home/ws/.local/bin", false},
                    PrefixCase{"/home/ws/morvent", false}, PrefixCase{"/usrlocal/bin", false},
                    PrefixCase{"/optional", false}, PrefixCase{"/tmp/usr/bin", false},
                    PrefixCase{"", false}));

struct ReplyCase {
    bool installed;
    const char* xdgStateHome;
    // An empty text means that no separate folder is chosen.
    const char* expected;
};

class ChooseReplyFolderTest : public testing::TestWithParam<ReplyCase> {};

// The home folder is the same in each row, so the results differ just by the installed flag and
// the state folder given.
TEST_P(ChooseReplyFolderTest, StateFolderOnlyWhenInstalled) {
    EXPECT_EQ(
        profile_files::ChooseReplyFolder(GetParam().installed, GetParam().xdgStateHome, "/home/ws"),
        GetParam().expected);
}

// The state folder gets a morvent subfolder: /var/ws becomes /var/ws/morvent. A relative value
// such as "state" is passed over for .local/state under the home folder, as with the config
// folder. For a program that is not installed even a valid state folder is ignored.
INSTANTIATE_TEST_SUITE_P(Places, ChooseReplyFolderTest,
                         testing::Values(ReplyCase{true, "", "/home/ws/.local/state/morvent"},
                                         ReplyCase{true, "/var/ws", "/var/ws/morvent"},
                                         ReplyCase{true, "state", "/home/ws/.local/state/morvent"},
                                         ReplyCase{false, "", ""},
                                         ReplyCase{false, "/var/ws", ""}));

}  // namespace
