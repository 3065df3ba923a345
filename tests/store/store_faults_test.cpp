// The store's file failing under a running program: deleted with its folder, written over,
// locked by another program. Each is noticed at the next write, the file is made again or
// replaced, and no try of that moment is lost. A read-only look changes nothing on disk.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "observation_store.h"
#include "store_test_fixture.h"

namespace {

using observation_store::Result;
using observation_store::Store;
using store_test::StoreTest;

int FilesAside(const std::string& folder) {
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        aside += entry.path().filename().string().find(".damaged-") != std::string::npos;
    return aside;
}

// Three minutes of observations, each accepted.
void ThreeMinutes(Store& store) {
    for (const std::int64_t station : {60, 120, 180}) {
        ASSERT_TRUE(store.AddObservation(StoreTest::At(station)));
        ASSERT_TRUE(store.AddAttempt(StoreTest::Try("WU", station, Result::Accepted)));
    }
}

TEST_F(StoreTest, AFolderDeletedWhileInUseIsMadeAgainWithWhatItHeldAndTheNewTries) {
    Store store(path);
    ThreeMinutes(store);
    std::filesystem::remove_all(folder + "/state");
    ASSERT_TRUE(store.AddObservation(At(240)));
    ASSERT_TRUE(store.AddAttempt(Try("WU", 240, Result::Failing)));
    const std::string warning = store.TakeWarning();
    EXPECT_NE(warning.find("deleted while in use"), std::string::npos) << warning;
    EXPECT_NE(warning.find("made again with what it held"), std::string::npos) << warning;
    EXPECT_EQ(store.TakeWarning(), "");  // said once
    EXPECT_TRUE(store.usable()) << store.problem();
    // What the next run reads.
    Store again(path, true);
    EXPECT_EQ(again.History(0, "").size(), 4u);
    EXPECT_TRUE(again.Find(60));
    EXPECT_TRUE(again.Find(240));
    EXPECT_TRUE(again.Taken("WU", 180));
    EXPECT_EQ(again.IntegrityCheck(), "ok");
}

struct Garbage {
    const char* name;
    bool truncate;        // written as a new content (">" in a shell) or over the head
    std::size_t length;
};

class WrittenOver : public StoreTest, public ::testing::WithParamInterface<Garbage> {};

TEST_P(WrittenOver, IsNoticedAtTheNextWriteSetAsideAndTheTryGoesIntoANewFile) {
    Store store(path);
    ThreeMinutes(store);
    {
        std::ofstream file(path, GetParam().truncate ? std::ios::binary | std::ios::trunc
                                                     : std::ios::binary | std::ios::in);
        file << std::string(GetParam().length, '\x5a');
    }
    ASSERT_TRUE(store.AddObservation(At(240)));
    ASSERT_TRUE(store.AddAttempt(Try("WU", 240, Result::Accepted)));
    const std::string warning = store.TakeWarning();
    EXPECT_NE(warning.find("moved aside to " + path + ".damaged-"), std::string::npos) << warning;
    EXPECT_EQ(FilesAside(folder + "/state"), 1);
    // What the open file held before is still read through its connection, and kept.
    EXPECT_NE(warning.find("what it still read kept in a new one"), std::string::npos) << warning;
    Store again(path, true);
    EXPECT_EQ(again.IntegrityCheck(), "ok");
    EXPECT_TRUE(again.Find(240));
    EXPECT_TRUE(again.Taken("WU", 240));
    EXPECT_TRUE(again.Find(60));
    EXPECT_TRUE(again.Taken("WU", 180));
}

INSTANTIATE_TEST_SUITE_P(Cases, WrittenOver,
                         ::testing::Values(Garbage{"TheHeadOfTheFile", false, 4096},
                                           Garbage{"AFewBytesInItsPlace", true, 7},
                                           Garbage{"Emptied", true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Another program's write transaction on the file, held until Release.
class Lock {
  public:
    explicit Lock(const std::string& path) {
        sqlite3_open(path.c_str(), &db_);
        held_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~Lock() { sqlite3_close(db_); }
    bool held() const { return held_; }
    void Release() { sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr); }

  private:
    sqlite3* db_ = nullptr;
    bool held_ = false;
};

TEST_F(StoreTest, ALockedFileIsToldAtOnceAndTheTriesWaitInMemoryUntilItIsFree) {
    { Store made(path); }
    Lock lock(path);
    ASSERT_TRUE(lock.held());
    Store store(path);
    EXPECT_FALSE(store.usable());
    EXPECT_NE(store.problem().find("locked by another program"), std::string::npos)
        << store.problem();
    EXPECT_NE(store.problem().find("wait in memory"), std::string::npos) << store.problem();
    EXPECT_FALSE(store.AddObservation(At(60)));
    EXPECT_FALSE(store.AddAttempt(Try("WU", 60, Result::Accepted)));
    EXPECT_EQ(store.waiting(), 2u);
    // Taken while it waits: the acceptance is not sent again.
    EXPECT_TRUE(store.Taken("WU", 60));
    lock.Release();
    ASSERT_TRUE(store.AddObservation(At(120)));
    EXPECT_EQ(store.waiting(), 1u);
    ASSERT_TRUE(store.Flush());
    EXPECT_TRUE(store.usable()) << store.problem();
    Store again(path, true);
    EXPECT_TRUE(again.Find(60));
    EXPECT_TRUE(again.Find(120));
    EXPECT_TRUE(again.Taken("WU", 60));
}

// Changes that waited for a lock go into the file in one commit: of each service, the last
// send in it stands and the newest acceptance, in it or already in the file, and the last
// word of where its catch-up looked below, in it or else in the file.
struct Step {
    enum Kind { Send, Try, Look } kind;
    const char* service;
    std::int64_t seconds;  // the send's time, the try's station time, the look's
    Result result = Result::Accepted;
};
struct Kept {
    const char* service;
    std::optional<std::int64_t> lastSend;
    std::optional<std::int64_t> lastAccepted;
    std::optional<std::int64_t> lookedBelow = std::nullopt;
};
struct WaitedCommit {
    const char* name;
    std::vector<Step> before;  // committed before the lock
    std::vector<Step> waiting;
    std::vector<Kept> kept;
};

void Apply(Store& store, const Step& step) {
    if (step.kind == Step::Send)
        store.RememberSend(step.service, step.seconds);
    else if (step.kind == Step::Look)
        store.RememberLookedBelow(step.service, step.seconds);
    else
        store.AddAttempt(StoreTest::Try(step.service, step.seconds, step.result));
}

class WaitedCommits : public StoreTest, public ::testing::WithParamInterface<WaitedCommit> {};

TEST_P(WaitedCommits, EachServiceKeepsItsLastSendAndItsNewestAcceptance) {
    const WaitedCommit& c = GetParam();
    {
        Store made(path);
        ASSERT_TRUE(made.usable()) << made.problem();
        for (const Step& step : c.before) Apply(made, step);
        ASSERT_TRUE(made.Flush());
    }
    Lock lock(path);
    ASSERT_TRUE(lock.held());
    Store store(path);
    EXPECT_FALSE(store.usable());
    for (const Step& step : c.waiting) Apply(store, step);
    EXPECT_EQ(store.waiting(), c.waiting.size());
    lock.Release();
    ASSERT_TRUE(store.Reopen()) << store.problem();
    ASSERT_TRUE(store.Flush()) << store.problem();
    EXPECT_EQ(store.waiting(), 0u);
    Store again(path, true);
    for (const Kept& kept : c.kept) {
        SCOPED_TRACE(kept.service);
        for (Store* reader : {&store, &again}) {
            const observation_store::Remembered remembered = reader->Remember(kept.service);
            EXPECT_EQ(remembered.lastSendUtcSeconds, kept.lastSend);
            EXPECT_EQ(remembered.lastAcceptedStationSeconds, kept.lastAccepted);
            EXPECT_EQ(remembered.lookedBelowStationSeconds, kept.lookedBelow);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Store, WaitedCommits,
    ::testing::Values(
        WaitedCommit{"TheLastOfTwoSendsStands",
                     {},
                     {{Step::Send, "WU", 20}, {Step::Send, "WU", 10}},
                     {{"WU", 10, std::nullopt}}},
        WaitedCommit{"AnOlderAcceptanceAfterANewerOneLeavesTheNewer",
                     {},
                     {{Step::Try, "WU", 300}, {Step::Try, "WU", 200}},
                     {{"WU", std::nullopt, 300}}},
        WaitedCommit{"TheFilesNewerAcceptanceAndItsSendStay",
                     {{Step::Send, "WU", 50}, {Step::Try, "WU", 500}},
                     {{Step::Try, "WU", 400}},
                     {{"WU", 50, 500}}},
        WaitedCommit{"ANewerAcceptanceAndSendReplaceTheFiles",
                     {{Step::Send, "WU", 50}, {Step::Try, "WU", 500}},
                     {{Step::Send, "WU", 70}, {Step::Try, "WU", 600}},
                     {{"WU", 70, 600}}},
        WaitedCommit{"RefusalsAndFailuresAreNoAcceptance",
                     {},
                     {{Step::Try, "WU", 100},
                      {Step::Try, "WU", 200, Result::Refused},
                      {Step::Try, "WU", 300, Result::Failing},
                      {Step::Try, "WOW", 400, Result::Other}},
                     {{"WU", std::nullopt, 100}, {"WOW", std::nullopt, std::nullopt}}},
        // A look's mark may go back (the station's clock did): the last stands.
        WaitedCommit{"TheLastLookStands",
                     {{Step::Look, "WU", 100}},
                     {{Step::Look, "WU", 300}, {Step::Look, "WU", 200}},
                     {{"WU", std::nullopt, std::nullopt, 200}}},
        WaitedCommit{"ACommitWithoutALookKeepsTheFiles",
                     {{Step::Look, "WU", 100}, {Step::Look, "WOW", 50}},
                     {{Step::Try, "WU", 300}, {Step::Look, "WOW", 60}},
                     {{"WU", std::nullopt, 300, 100}, {"WOW", std::nullopt, std::nullopt, 60}}},
        WaitedCommit{"EachServiceApart",
                     {{Step::Send, "WOW", 5}},
                     {{Step::Send, "WU", 10},
                      {Step::Try, "WOW", 100},
                      {Step::Send, "WOW", 30},
                      {Step::Try, "WU", 90},
                      {Step::Send, "PWS", 40}},
                     {{"WU", 10, 90},
                      {"WOW", 30, 100},
                      {"PWS", 40, std::nullopt},
                      {"AWEKAS", std::nullopt, std::nullopt}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Another program's connection reads each commit as soon as it is made, whether it holds a
// few pages or more than a megabyte, and the file stays whole.
TEST_F(StoreTest, AnotherConnectionReadsEachCommitAtOnceWhateverItsSize) {
    Store store(path);
    const auto count = [this](const char* table) { return store_test::Committed(path, table); };
    struct Case {
        const char* name;
        int services;  // each seen on, waiting for the try's commit with it
    };
    int services = 0;
    int tries = 0;
    std::int64_t station = 0;
    for (const Case& c : {Case{"a try", 0}, Case{"a few pages", 3}, Case{"a megabyte", 5000}}) {
        ASSERT_TRUE(store.AddObservation(At(station += 60)));
        for (int i = 0; i < c.services; ++i)
            ASSERT_TRUE(store.MarkOn(std::to_string(services++) + std::string(200, 's'), true, 1));
        // WU's own row comes with its first acceptance.
        EXPECT_EQ(count("services"), services - c.services + (tries > 0)) << c.name;
        ASSERT_TRUE(store.AddAttempt(Try("WU", station, Result::Accepted))) << c.name;
        ++tries;
        EXPECT_EQ(count("services"), services + 1) << c.name;
        EXPECT_EQ(count("attempts"), tries) << c.name;
        EXPECT_EQ(count("observations"), tries) << c.name;
    }
    EXPECT_EQ(store.IntegrityCheck(), "ok");
    Store again(path, true);
    EXPECT_EQ(again.History(0, "").size(), 3u);
    EXPECT_TRUE(again.Taken("WU", station));
}

// Each commit outlives a kill straight after it, whatever its size: the next run, which reads
// the log again from its frames and their checksums, finds it.
TEST_F(StoreTest, EachCommitOutlivesAKillStraightAfterItWhateverItsSize) {
    struct Case {
        const char* name;
        int services;  // each seen on, written with the try's commit
    };
    std::int64_t station = 0;
    int services = 0;
    for (const Case& c : {Case{"a try", 0}, Case{"a few pages", 3}, Case{"a megabyte", 5000}}) {
        station += 60;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto* store = new Store(path);
            bool done = store->AddObservation(At(station));
            for (int i = 0; i < c.services; ++i)
                done = done &&
                       store->MarkOn(std::to_string(services + i) + std::string(200, 's'), true, 1);
            done = done && store->AddAttempt(Try("WU", station, Result::Accepted));
            if (!done) ::_exit(1);
            ::kill(::getpid(), SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << c.name;
        services += c.services;
        Store store(path, true);
        EXPECT_TRUE(store.Taken("WU", station)) << c.name;
        EXPECT_EQ(store.History(0, "").size(), static_cast<std::size_t>(station / 60)) << c.name;
        EXPECT_EQ(store.IntegrityCheck(), "ok") << c.name;
    }
}

// Every file of the folder: its bytes and its time of change to the nanosecond.
std::map<std::string, std::string> Files(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        struct stat info {};
        ::stat(entry.path().c_str(), &info);
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files[entry.path().filename().string()] =
            std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) +
            " " + bytes.str();
    }
    return files;
}

// A read-only look at the file: everything it reads, then its end.
void LookAt(const std::string& path) {
    Store store(path, true);
    store.History(0, "");
    store.Chart(0);
    store.Find(60);
    store.Taken("WU", 60);
    store.AddObservation(StoreTest::At(900));
    store.Flush();
}

TEST_F(StoreTest, AReadOnlyLookChangesNothingOnDiskWholeDamagedOrLeftByAKill) {
    {
        Store store(path);
        ThreeMinutes(store);
    }
    const std::string state = folder + "/state";
    auto before = Files(state);
    LookAt(path);
    EXPECT_EQ(Files(state), before) << "a whole file";

    // Left by a run killed while it held the file open: its log and shared memory stay.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto* store = new Store(path);
        store->AddAttempt(Try("WU", 240, Result::Accepted));
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    before = Files(state);
    ASSERT_EQ(before.count("morvent-test.db-wal"), 1u);
    {
        Store store(path, true);
        EXPECT_TRUE(store.Taken("WU", 240));  // read with the log
    }
    LookAt(path);
    // The shared memory is the readers' and writers' meeting place, no content of the
    // store: readers mark in it what they read.
    auto after = Files(state);
    before.erase("morvent-test.db-shm");
    after.erase("morvent-test.db-shm");
    EXPECT_EQ(after, before) << "a file left by a kill";

    std::filesystem::remove(path + "-wal");
    std::filesystem::remove(path + "-shm");
    { std::ofstream(path, std::ios::binary | std::ios::in) << std::string(4096, '\x5a'); }
    before = Files(state);
    {
        Store store(path, true);
        EXPECT_FALSE(store.problem().empty());
    }
    LookAt(path);
    EXPECT_EQ(Files(state), before) << "a damaged file";
}

}  // namespace
