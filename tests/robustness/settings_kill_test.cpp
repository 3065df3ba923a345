// Settings survive a kill: a child rewrites the settings file in a loop and is killed with
// SIGKILL at random moments; after every kill the file is whole, each key holds one of its
// two values, and at most the one temporary file of the interrupted write is left, which the
// next write removes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "child_process.h"
#include "profile_files.h"
#include "settings_value_sets.h"
#include "test_files.h"

namespace {

using robustness_test::kSettingSets;

constexpr int kKills = 1000;
constexpr int kMaxDelayMicroseconds = 5000;
constexpr std::string_view kTempPrefix = "morvent.cfg.tmp-";

// What is wrong with the settings file, or "" when it is whole: two sections, the seven
// entries, each one of its two values.
std::string Damage(const profile_files::Places& places, bool* mixed) {
    const auto content = ini::ReadFileBytes(profile_files::SettingsFilePath(places));
    if (!content) return "the settings file cannot be read";
    if (std::count(content->begin(), content->end(), '\n') != 9 || content->back() != '\n') {
        return "the settings file is not nine whole lines:\n" + *content;
    }
    int firsts = 0;
    for (const auto& s : kSettingSets) {
        const std::string value = profile_files::ReadCfg(places, s.key.section, s.key.name);
        if (value != s.first && value != s.second) {
            return std::string(s.key.name) + " holds \"" + value + "\"";
        }
        firsts += value == s.first ? 1 : 0;
    }
    *mixed = firsts != 0 && firsts != static_cast<int>(kSettingSets.size());
    return {};
}

// Temporary files of interrupted writes in the folder; anything else unexpected fails.
int LeftoverTempFiles(const std::string& folder) {
    int leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(kTempPrefix)) {
            ++leftovers;
        } else {
            EXPECT_TRUE(name == "morvent.cfg" || name == "keys") << "unexpected file " << name;
        }
    }
    return leftovers;
}

TEST(SettingsSurviveAKill, ThousandKillsLeaveAWholeFileAndNoPileOfTemporaryFiles) {
    capture_test::TempFolder dir;
    ASSERT_FALSE(dir.path().empty());
    const profile_files::Places places{dir.path(), "morvent", dir.File("keys"), ""};
    // The first set is in place, and the key made, before the first kill.
    for (const auto& s : kSettingSets) ASSERT_TRUE(profile_files::WriteCfg(places, s.key, s.first));

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay(0, kMaxDelayMicroseconds);
    int kills = 0, damaged = 0, mixedFiles = 0, killsWithLeftover = 0, mostLeftovers = 0;
    for (; kills < kKills && damaged < 5; ++kills) {
        robustness_test::ChildProcess writer;
        std::string error, line;
        ASSERT_TRUE(writer.Start(SETTINGS_WRITER,
                                 {dir.path(), "morvent", places.keyFolder, kills % 2 ? "1" : "0"},
                                 &error))
            << error;
        ASSERT_TRUE(writer.ReadLine(&line, 20000)) << "the writer did not start";
        ASSERT_EQ(line, "ready");
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        const int status = writer.SignalAndWait(SIGKILL);
        // Still writing when killed: it never stopped on an error of its own.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << robustness_test::DescribeStatus(status) << " (seed " << seed << ")";

        bool mixed = false;
        if (const std::string damage = Damage(places, &mixed); !damage.empty()) {
            ++damaged;
            ADD_FAILURE() << "after kill " << kills << " (seed " << seed << "): " << damage;
        }
        mixedFiles += mixed ? 1 : 0;
        const int leftovers = LeftoverTempFiles(dir.path());
        killsWithLeftover += leftovers > 0 ? 1 : 0;
        mostLeftovers = std::max(mostLeftovers, leftovers);
    }
    EXPECT_EQ(kills, kKills);
    EXPECT_EQ(damaged, 0);
    EXPECT_LE(mostLeftovers, 1) << "temporary files piled up";
    // Killed in the middle of a round now and then: the kills did land among the writes.
    EXPECT_GT(mixedFiles, 0);

    ASSERT_TRUE(profile_files::WriteCfg(places, settings_keys::ID, "IAFTER"));
    EXPECT_EQ(LeftoverTempFiles(dir.path()), 0);
    EXPECT_EQ(capture_test::Listing(places.keyFolder), "key\n");
    EXPECT_EQ(capture_test::ModeOf(profile_files::SettingsFilePath(places)), 0600);
    std::printf(
        "%d kills, %d damaged files; %d kills caught a round half done, %d left a "
        "temporary file (removed by the next write); seed %u\n",
        kills, damaged, mixedFiles, killsWithLeftover, seed);
}

// Three writers at once (the window, --configure, a service): none removes a temporary
// file another is still writing, so no write fails.
TEST(SettingsWritersAtOnce, NoWriterSpoilsAnothersWrite) {
    capture_test::TempFolder dir;
    ASSERT_FALSE(dir.path().empty());
    const profile_files::Places places{dir.path(), "morvent", dir.File("keys"), ""};
    for (const auto& s : kSettingSets) ASSERT_TRUE(profile_files::WriteCfg(places, s.key, s.first));
    std::vector<std::unique_ptr<robustness_test::ChildProcess>> writers;
    for (const char* firstSet : {"0", "1"}) {
        auto writer = std::make_unique<robustness_test::ChildProcess>();
        std::string error, line;
        ASSERT_TRUE(writer->Start(SETTINGS_WRITER,
                                  {dir.path(), "morvent", places.keyFolder, firstSet}, &error))
            << error;
        ASSERT_TRUE(writer->ReadLine(&line, 20000)) << "the writer did not start";
        writers.push_back(std::move(writer));
    }
    int failures = 0;
    for (int i = 0; i < 600; ++i) {
        const ini::WriteStatus status =
            profile_files::WriteCfg(places, settings_keys::PosTop, std::to_string(i));
        if (!status) {
            ++failures;
            ADD_FAILURE() << status.error;
            if (failures > 5) break;
        }
    }
    for (auto& writer : writers) {
        const int status = writer->SignalAndWait(SIGKILL);
        // Still writing: none of its own writes failed meanwhile.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << robustness_test::DescribeStatus(status);
    }
    EXPECT_EQ(failures, 0);
    std::printf("600 writes beside two other writers: %d failed\n", failures);
}

}  // namespace
