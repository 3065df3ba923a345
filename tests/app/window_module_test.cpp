// Where a window run looks for its module: beside the executable first (a build tree, a
// portable copy), then the installed module folder relative to the executable's folder.
#include "window_module.h"

#include <gtest/gtest.h>

namespace {

struct CandidateCase {
    const char* programFolder;
    const char* installedRelative;
    std::vector<std::string> expected;
};

class ModuleCandidatesTest : public testing::TestWithParam<CandidateCase> {};

TEST_P(ModuleCandidatesTest, BesideFirstThenInstalled) {
    EXPECT_EQ(
        window_module::ModuleCandidates(GetParam().programFolder, GetParam().installedRelative),
        GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ModuleCandidatesTest,
    testing::Values(
        CandidateCase{"/usr/bin",
                      "../lib/x86_64-linux-gnu/morvent",
                      {"/usr/bin/morvent-window.so",
                       "/usr/bin/../lib/x86_64-linux-gnu/morvent/morvent-window.so"}},
        CandidateCase{"/home/ws/.local/bin",
                      "../lib/morvent",
                      {"/home/ws/.local/bin/morvent-window.so",
                       "/home/ws/.local/bin/../lib/morvent/morvent-window.so"}},
        CandidateCase{"/srv/build/src/app", "", {"/srv/build/src/app/morvent-window.so"}},
        CandidateCase{
            "", "../lib/morvent", {"./morvent-window.so", "./../lib/morvent/morvent-window.so"}}));

}  // namespace
