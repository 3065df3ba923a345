// Rewrites the settings file for ever, all seven keys in turn, alternating the two value
// sets, until it is killed (or, as a safety net, after a minute).
//   settings_writer PROGRAM_FOLDER BASE_NAME KEY_FOLDER FIRST_SET
// FIRST_SET is 0 or 1: the value set of its first round.
// Prints "ready" once it is about to write; any write failure ends it with exit 1.
#include <chrono>
#include <cstdio>

#include "child_process.h"
#include "profile_files.h"
#include "settings_value_sets.h"

int main(int argc, char** argv) {
    robustness_test::BecomeChildOfTest();
    if (argc != 5) {
        std::fputs("usage: settings_writer PROGRAM_FOLDER BASE_NAME KEY_FOLDER FIRST_SET\n",
                   stderr);
        return 2;
    }
    const unsigned firstSet = argv[4][0] == '1' ? 1 : 0;
    const profile_files::Places places{argv[1], argv[2], argv[3], ""};
    std::puts("ready");
    const auto stop = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (unsigned round = firstSet; std::chrono::steady_clock::now() < stop; ++round) {
        for (const auto& setting : robustness_test::kSettingSets) {
            const char* value = round % 2 == 0 ? setting.first : setting.second;
            if (const ini::WriteStatus status = profile_files::WriteCfg(places, setting.key, value);
                !status) {
                std::fprintf(stderr, "settings_writer: %s\n", status.error.c_str());
                return 1;
            }
        }
    }
    return 0;
}
