// The history store's faults as a user meets them, with the built program against a real
// server on 127.0.0.1: a damaged or locked store at the start of --once and --headless is
// told on stderr (in the journal's form under systemd) with what was done; garbage written
// into the store of a running --headless, or its state folder deleted, loses no try; and
// --history on a read-only or damaged store changes nothing on disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <QUrlQuery>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "morvent_process.h"
#include "observation_store.h"
#include "settings_keys.h"
#include "store_file.h"
#include "test_http_server.h"

namespace {

using app_test::MorventRun;
using app_test::WaitUntil;
using test_support::TestHttpServer;

constexpr std::int64_t kSeconds1900To1970 = 2208988800;

class StoreFaultRun : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.listen());
        test_support::Answer answer;
        answer.body = "success\n";
        server_.setAnswer(answer);
        // A due tick every second or two: each new station time is sent at once.
        run_.WriteSettings({
            {&settings_keys::ID, "IGARDEN12"},
            {&settings_keys::PASSWORD, "Hunter2-Garden"},
            {&settings_keys::TInterval, "0.05"},
            {&settings_keys::Pathcurrdat, station_.path().toStdString()},
            {&settings_keys::AutoSending, "1"},
            {&settings_keys::UploadHost, "127.0.0.1:" + std::to_string(server_.port())},
            {&settings_keys::UploadScheme, "http"},
        });
        base_ = (static_cast<std::int64_t>(std::time(nullptr)) / 60 - 60) * 60;
        QObject::connect(&server_, &TestHttpServer::requestReceived, &server_,
                         [this](const test_support::RecordedRequest& request) {
                             const QByteArray target = request.target;
                             arrived_ << QUrlQuery(QString::fromLatin1(
                                                       target.mid(target.indexOf('?') + 1)))
                                             .queryItemValue(QStringLiteral("dateutc"),
                                                             QUrl::FullyDecoded);
                         });
    }
    std::int64_t Epoch(int minute) const { return base_ + minute * 60; }
    static QString DateUtc(std::int64_t epoch) {
        return QDateTime::fromSecsSinceEpoch(epoch, QTimeZone::utc())
            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    // The station writes the observation of minute (whole, renamed into place).
    void Observe(int minute) {
        const QByteArray text = "[time]\r\nlast_actualisation=\"" +
                                QByteArray::number(Epoch(minute) + kSeconds1900To1970) +
                                "\"\r\n[outdoor_temperature]\r\ndeg_F=\"70.7\"\r\ndeg_C=\"21.5\"\r\n";
        QFile file(station_.filePath(QStringLiteral("currdat.lst.new")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        QFile::remove(station_.filePath(QStringLiteral("currdat.lst")));
        ASSERT_TRUE(file.rename(station_.filePath(QStringLiteral("currdat.lst"))));
    }
    bool Arrived(int minute) const { return arrived_.contains(DateUtc(Epoch(minute))); }
    // The answers a running program has taken in (its try stored with each).
    bool Answered(int count) const { return run_.output().count("answer: success") >= count; }
    bool Start(const QStringList& arguments) {
        return run_.Start(arguments + QStringList{QStringLiteral("--config"), run_.settingsFile()});
    }
    int RunOnce() {
        EXPECT_TRUE(Start({QStringLiteral("--once")}));
        EXPECT_TRUE(run_.WaitForExit(60000));
        return run_.exitCode();
    }
    std::string StorePath() const { return store_file::Path(run_.places()); }
    std::string StateFolder() const { return run_.places().stateFolder; }
    std::string Errors() const { return run_.errors().toStdString(); }
    std::string Everything() const { return (run_.output() + run_.errors()).toStdString(); }
    int FilesAside() const {
        int aside = 0;
        for (const auto& entry : std::filesystem::directory_iterator(StateFolder()))
            aside += entry.path().filename().string().find(".damaged-") != std::string::npos;
        return aside;
    }
    // Writes garbage over the head of the store's file, in its place.
    void WriteOver() const {
        std::fstream file(StorePath(), std::ios::binary | std::ios::in | std::ios::out);
        file << std::string(4096, '\x5a');
    }

    TestHttpServer server_;
    MorventRun run_;
    QTemporaryDir station_;
    std::int64_t base_ = 0;
    QStringList arrived_;
};

// Another program's write transaction on the store, held while it lives.
class HeldLock {
  public:
    explicit HeldLock(const std::string& path) {
        sqlite3_open(path.c_str(), &db_);
        held_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~HeldLock() { sqlite3_close(db_); }
    bool held() const { return held_; }

  private:
    sqlite3* db_ = nullptr;
    bool held_ = false;
};

TEST_F(StoreFaultRun, ADamagedStoreAtTheStartOfOnceIsToldOnStderrWithWhereItWent) {
    Observe(0);
    ASSERT_EQ(RunOnce(), 0) << Everything();
    WriteOver();
    Observe(1);
    EXPECT_EQ(RunOnce(), 0) << Everything();
    EXPECT_NE(Errors().find("history store " + StorePath() + " was damaged"), std::string::npos)
        << Errors();
    EXPECT_NE(Errors().find("moved aside to " + StorePath() + ".damaged-"), std::string::npos)
        << Errors();
    EXPECT_EQ(FilesAside(), 1);
    EXPECT_TRUE(Arrived(1));
}

TEST_F(StoreFaultRun, ADamagedStoreAtTheStartOfHeadlessIsToldInTheJournal) {
    Observe(0);
    ASSERT_EQ(RunOnce(), 0) << Everything();
    WriteOver();
    run_.SetJournalStream(true);
    ASSERT_TRUE(Start({QStringLiteral("--headless")}));
    // A warning's priority, before any upload of this run.
    EXPECT_TRUE(WaitUntil([this] {
        return run_.errors().contains(
            QByteArray("<4>history store " + QByteArray::fromStdString(StorePath()) +
                       " was damaged"));
    })) << Everything();
    EXPECT_TRUE(run_.errors().contains(".damaged-")) << Errors();
    run_.Signal(SIGTERM);
    ASSERT_TRUE(run_.WaitForExit());
}

TEST_F(StoreFaultRun, ALockedStoreAtTheStartOfOnceAndHeadlessIsToldOnStderrAndUploadsGoOn) {
    Observe(0);
    ASSERT_EQ(RunOnce(), 0) << Everything();
    HeldLock lock(StorePath());
    ASSERT_TRUE(lock.held());
    Observe(1);
    EXPECT_EQ(RunOnce(), 0) << Everything();
    EXPECT_NE(Errors().find("history store " + StorePath() + " is locked by another program"),
              std::string::npos)
        << Errors();
    EXPECT_NE(Errors().find("read only until it can be written"), std::string::npos) << Errors();
    EXPECT_TRUE(Arrived(1));
    EXPECT_EQ(FilesAside(), 0);  // a lock is no damage

    const qsizetype from = run_.errors().size();
    Observe(2);
    ASSERT_TRUE(Start({QStringLiteral("--headless")}));
    EXPECT_TRUE(WaitUntil([&] {
        return run_.errors().mid(from).contains("is locked by another program");
    })) << Errors();
    EXPECT_TRUE(WaitUntil([this] { return Arrived(2); })) << Everything();
    run_.Signal(SIGTERM);
    ASSERT_TRUE(run_.WaitForExit());
}

TEST_F(StoreFaultRun, AStoreThatCannotBeMadeIsToldAtTheStartOfOnceAndUploadsGoOn) {
    // A file where the state folder should be: no store can be made (root writes anywhere,
    // so no permission can stand for it).
    std::filesystem::create_directories(std::filesystem::path(StateFolder()).parent_path());
    std::ofstream(StateFolder()) << "not a folder";
    Observe(0);
    EXPECT_EQ(RunOnce(), 0) << Everything();
    EXPECT_NE(Errors().find("cannot make " + StateFolder()), std::string::npos) << Errors();
    EXPECT_NE(Errors().find("running without a store"), std::string::npos) << Errors();
    EXPECT_TRUE(Arrived(0));
}

TEST_F(StoreFaultRun, GarbageWrittenIntoTheRunningStoreLosesNoTry) {
    Observe(0);
    ASSERT_TRUE(Start({QStringLiteral("--headless")}));
    ASSERT_TRUE(WaitUntil([this] { return Arrived(0) && run_.output().contains("answer: success"); }))
        << Everything();
    WriteOver();
    Observe(1);
    ASSERT_TRUE(WaitUntil([this] { return Arrived(1) && Answered(2); })) << Everything();
    // Noticed at that write: said once, with where the damaged file went.
    EXPECT_TRUE(WaitUntil([this] { return run_.errors().contains("moved aside to"); }))
        << Everything();
    Observe(2);
    ASSERT_TRUE(WaitUntil([this] { return Arrived(2) && Answered(3); })) << Everything();
    run_.Signal(SIGTERM);
    ASSERT_TRUE(run_.WaitForExit());
    EXPECT_EQ(run_.errors().count("moved aside to"), 1) << Errors();

    // Every try of the run: those before the garbage still read through the open file.
    EXPECT_TRUE(run_.errors().contains("what it still read kept in a new one")) << Errors();
    observation_store::Store store(StorePath(), true);
    ASSERT_EQ(store.IntegrityCheck(), "ok");
    for (int minute = 0; minute <= 2; ++minute)
        EXPECT_TRUE(store.Taken("WU", Epoch(minute))) << "minute " << minute;
    EXPECT_EQ(FilesAside(), 1);
}

TEST_F(StoreFaultRun, TheStateFolderDeletedWhileRunningLosesNoTry) {
    Observe(0);
    ASSERT_TRUE(Start({QStringLiteral("--headless")}));
    ASSERT_TRUE(WaitUntil([this] { return Arrived(0) && run_.output().contains("answer: success"); }))
        << Everything();
    std::filesystem::remove_all(StateFolder());
    Observe(1);
    ASSERT_TRUE(WaitUntil([this] { return Arrived(1) && Answered(2); })) << Everything();
    EXPECT_TRUE(WaitUntil([this] { return run_.errors().contains("was deleted while in use"); }))
        << Everything();
    Observe(2);
    ASSERT_TRUE(WaitUntil([this] { return Arrived(2) && Answered(3); })) << Everything();
    run_.Signal(SIGTERM);
    ASSERT_TRUE(run_.WaitForExit());
    EXPECT_EQ(run_.errors().count("was deleted while in use"), 1) << Errors();

    // Made again with what it held: every try of the run.
    observation_store::Store store(StorePath(), true);
    ASSERT_EQ(store.IntegrityCheck(), "ok");
    for (int minute = 0; minute <= 2; ++minute)
        EXPECT_TRUE(store.Taken("WU", Epoch(minute))) << "minute " << minute;
    EXPECT_TRUE(store.Find(Epoch(0)));
}

// Every file of the folder: name, bytes and time of change to the nanosecond.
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
            " " + std::to_string(info.st_mode) + " " + bytes.str();
    }
    return files;
}

TEST_F(StoreFaultRun, HistoryOnAReadOnlyOrDamagedStoreChangesNothingOnDisk) {
    Observe(0);
    ASSERT_EQ(RunOnce(), 0) << Everything();
    ::chmod(StorePath().c_str(), 0400);
    auto before = Files(StateFolder());
    ASSERT_TRUE(Start({QStringLiteral("--history")}));
    ASSERT_TRUE(run_.WaitForExit());
    EXPECT_EQ(run_.exitCode(), 0) << Everything();
    EXPECT_TRUE(run_.output().contains("\tWU\taccepted\tlive\tsuccess")) << Everything();
    EXPECT_EQ(Files(StateFolder()), before) << "a read-only store";

    ::chmod(StorePath().c_str(), 0600);
    WriteOver();
    before = Files(StateFolder());
    const qsizetype from = run_.errors().size();
    ASSERT_TRUE(Start({QStringLiteral("--history")}));
    ASSERT_TRUE(run_.WaitForExit());
    EXPECT_NE(run_.exitCode(), 0);
    EXPECT_TRUE(run_.errors().mid(from).contains(QByteArray::fromStdString(StorePath())))
        << Errors();
    EXPECT_EQ(Files(StateFolder()), before) << "a damaged store";
    EXPECT_EQ(FilesAside(), 0);
}

}  // namespace
