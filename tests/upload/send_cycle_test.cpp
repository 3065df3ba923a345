// Envoi with a real local server: the reply file in the current directory, the two reply
// displays, and the cases where the file cannot be replaced.
#include "send_cycle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTcpServer>

#include "test_http_server.h"
#include "upload_test_helpers.h"

using send_cycle::SendCycle;
using test_support::Answer;
using test_support::TestHttpServer;
using upload_test::WaitForCount;

namespace {

using Shown = QPair<QString, QString>;
// What both displays show from the start of a cycle until an answer arrives. It is the first entry
// a cycle adds to `shown`, and the only one if no answer comes.
const Shown kBlank{"-------", "-------"};

// Each test gets its own current directory, server and cycle, and `shown` collects every pair the
// cycle emits, in order. Tests compare the whole list, so an extra or missing display update fails
// them.
class Cycle : public ::testing::Test {
  protected:
    // The recording is connected before any send, because the blanks are the first thing a cycle
    // shows. A failed assertion here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(server.listen());
        connect();
    }
    void connect() {
        QObject::connect(&cycle, &SendCycle::replyShown, &cycle,
                         [this](const QString& full, const QString& first) {
                             shown.append({full, first});
                         });
    }
    void Answering(int status, const QByteArray& body) {
        Answer answer;
        answer.status = status;
        answer.body = body;
        server.setAnswer(answer);
    }
    // Runs one cycle to its end.
    bool Send(const std::string& request) {
        // The spy exists before the call, so an end signalled during `Envoi` itself would be
        // counted too. True means only that the cycle ended, with or without an answer; false
        // means it was refused or did not finish.
        QSignalSpy finished(&cycle, &SendCycle::finished);
        if (!cycle.Envoi(request)) return false;
        return WaitForCount(finished, 1);
    }
    // The server picks its port when it starts to listen, so the address can only be built after
    // `SetUp` has done that.
    std::string Url(const char* path = "/weatherstation/updateweatherstation.php?ID=X") {
        return server.url(path).toStdString();
    }
    QString ReplyFile() const { return cwd.filePath("stationlog.txt"); }

    // Members are built in this order and destroyed in reverse, so the temporary directory is
    // there before the server and the cycle and outlasts both.
    upload_test::TemporaryCurrentDirectory cwd;
    TestHttpServer server;
    SendCycle cycle{"station"};
    QList<Shown> shown;
};

TEST(ReplyFilePath, BaseNamePlusLogTxtInTheCurrentDirectory) {
    upload_test::TemporaryCurrentDirectory cwd;
    EXPECT_EQ(send_cycle::ReplyFilePath("station"), QDir::currentPath() + "/stationlog.txt");
    // The base name goes into the file name unchanged, with its capital letter.
    EXPECT_EQ(send_cycle::ReplyFilePath("Morvent"), QDir::currentPath() + "/Morventlog.txt");
}

TEST(ReplyFilePath, InTheGivenFolder) {
    EXPECT_EQ(send_cycle::ReplyFilePath("morvent", "/home/ws/.local/state/morvent"),
              "/home/ws/.local/state/morvent/morventlog.txt");
}

// An installed program's state folder: made on the first send, for the user only.
TEST(ReplyFolder, MadeOnTheFirstSendForTheUserOnly) {
    upload_test::TemporaryCurrentDirectory cwd;
    TestHttpServer server;
    ASSERT_TRUE(server.listen());
    // Two levels deep, so the parent folder has to be made as well.
    const QString folder = cwd.filePath("state/morvent");
    SendCycle cycle("morvent", folder.toStdString());
    QSignalSpy finished(&cycle, &SendCycle::finished);
    ASSERT_TRUE(
        cycle.Envoi(server.url("/weatherstation/updateweatherstation.php?ID=X").toStdString()));
    ASSERT_TRUE(WaitForCount(finished, 1));
    QByteArray written;
    ASSERT_TRUE(upload_test::ReadWhole(folder + "/morventlog.txt", &written));
    EXPECT_EQ(written, "success\n");
    // With a folder given, nothing may be written to the current directory.
    EXPECT_FALSE(QFileInfo::exists(cwd.filePath("morventlog.txt")));
    struct stat status {};
    ASSERT_EQ(::stat(folder.toLocal8Bit().constData(), &status), 0);
    // The mask drops the file type bits that `st_mode` also carries, leaving the permissions to
    // compare.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

struct ShownCase {
    const char* name;
    int status;
    QByteArray body;
    Shown expected;
};

// GoogleTest finds this by argument type and prints the case's name; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

// `WithParamInterface` adds the parameter alone. `TestWithParam` would bring in a second `Test`
// base beside the one from `Cycle`.
class CycleShows : public Cycle, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(CycleShows, TheWholeAnswerAndItsFirstSevenCharacters) {
    Answering(GetParam().status, GetParam().body);
    ASSERT_TRUE(Send(Url()));
    EXPECT_EQ(shown, (QList<Shown>{kBlank, GetParam().expected}));
    QByteArray written;
    ASSERT_TRUE(upload_test::ReadWhole(ReplyFile(), &written));
    // The file gets the bytes as they came, while the displays get decoded text: in the
    // Windows-1252 case the file keeps the single byte 0xE9 that is shown as "é".
    EXPECT_EQ(written, GetParam().body);
}

// The seven are characters after decoding, not bytes. "été €!" is 10 bytes but 6 characters, so it
// is shown whole; cutting at 7 bytes would split the euro sign. Line breaks count as well:
// "ab\r\ncd\n" is exactly seven. An empty answer still replaces the blanks, with empty text.
INSTANTIATE_TEST_SUITE_P(
    Answers, CycleShows,
    ::testing::Values(
        ShownCase{"Success", 200, "success\n", {"success\n", "success"}},
        ShownCase{"Refused401",
                  401,
                  "INVALIDPASSWORDID|Password or key and/or id are incorrect",
                  {"INVALIDPASSWORDID|Password or key and/or id are incorrect", "INVALID"}},
        ShownCase{"ShorterThanSeven", 200, "ok", {"ok", "ok"}},
        ShownCase{"LineBreaksCount", 200, "ab\r\ncd\nefgh", {"ab\r\ncd\nefgh", "ab\r\ncd\n"}},
        ShownCase{"Windows1252", 200, "caf\xe9 cr\xe8me", {"café crème", "café cr"}},
        ShownCase{"Utf8", 200, "\xc3\xa9t\xc3\xa9 \xe2\x82\xac!", {"été €!", "été €!"}},
        ShownCase{"EmptyAnswer", 200, "", {"", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Cycle, ReplyFileLandsInTheCurrentDirectoryNotTheProgramFolder) {
    QTemporaryDir programFolder;
    ASSERT_TRUE(Send(Url()));
    EXPECT_TRUE(QFile::exists(ReplyFile()));
    EXPECT_FALSE(QFile::exists(programFolder.filePath("stationlog.txt")));
}

TEST_F(Cycle, StaleLongerReplyIsReplacedExactly) {
    // 5000 old bytes against 8 new ones: writing over the start without shortening the file would
    // leave 4992 of them behind.
    ASSERT_TRUE(upload_test::WriteWhole(ReplyFile(), QByteArray(5000, 'x')));
    Answering(200, "success\n");
    ASSERT_TRUE(Send(Url()));
    QByteArray written;
    ASSERT_TRUE(upload_test::ReadWhole(ReplyFile(), &written));
    EXPECT_EQ(written, "success\n");
    EXPECT_EQ(shown.last(), Shown("success\n", "success"));
}

// The service says the same few bytes nearly every time: a file that already holds them
// is left alone, a different answer replaces it whole.
TEST_F(Cycle, AnUnchangedAnswerLeavesTheFileAlone) {
    // The inode number tells whether the file was replaced by a new one, which its content cannot
    // show when the answer is the same. 0 stands for a file that could not be examined, hence the
    // check before it is used for comparison.
    auto inode = [this] {
        struct stat info {};
        return ::stat(QFile::encodeName(ReplyFile()).constData(), &info) == 0 ? info.st_ino : 0;
    };
    Answering(200, "success\n");
    ASSERT_TRUE(Send(Url()));
    const auto first = inode();
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(Send(Url()));
    EXPECT_EQ(inode(), first);
    // Near misses of the stored "success\n": one byte shorter, one byte longer, and empty. A
    // comparison that looked only at a common beginning would wrongly keep the old file.
    for (const QByteArray& body :
         {QByteArray("success"), QByteArray("success\n\n"), QByteArray("")}) {
        Answering(200, body);
        ASSERT_TRUE(Send(Url()));
        QByteArray written;
        ASSERT_TRUE(upload_test::ReadWhole(ReplyFile(), &written));
        EXPECT_EQ(written, body);
    }
    // Hidden entries are listed too, so a temporary file left over from a replacement would show
    // up here.
    EXPECT_EQ(QDir(cwd.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"stationlog.txt"});
}

// The url "refused" is a marker, not an address: the test swaps it for a real one, because a free
// port is known only at run time.
struct FailedCase {
    const char* name;
    const char* url;  // "" = nothing composed yet
};

void PrintTo(const FailedCase& c, std::ostream* os) { *os << c.name; }

class CycleWithoutAnswer : public Cycle, public ::testing::WithParamInterface<FailedCase> {};

TEST_P(CycleWithoutAnswer, DeletesTheOldReplyAndKeepsTheBlanks) {
    ASSERT_TRUE(upload_test::WriteWhole(ReplyFile(), "answer of an earlier run"));
    std::string url = GetParam().url;
    if (url == "refused") {
        // Listening on port 0 makes the system pick a free port. The probe is destroyed at the end
        // of this block, so nothing listens there when the request goes out.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        url = "http://127.0.0.1:" + std::to_string(probe.serverPort()) + "/x";
    }
    QSignalSpy status(&cycle.request(), &http_request::HttpRequest::status);
    ASSERT_TRUE(Send(url));
    // The blanks are the only entry: neither the old file's text nor an empty answer may follow
    // them.
    EXPECT_EQ(shown, QList<Shown>{kBlank});
    EXPECT_FALSE(QFile::exists(ReplyFile()));
    ASSERT_FALSE(status.isEmpty());
    EXPECT_TRUE(status.last().at(0).toString().startsWith("Erreur URL at "));
}

INSTANTIATE_TEST_SUITE_P(Requests, CycleWithoutAnswer,
                         ::testing::Values(FailedCase{"NothingComposedYet", ""},
                                           FailedCase{"RefusedPort", "refused"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Cycle, BrokenBodyShowsTheBytesThatArrived) {
    Answer answer;
    answer.body = QByteArray("partial answer") + QByteArray(3000, '.');
    // The connection closes after 10 of the 3014 bytes, which leaves "partial an"; its first seven
    // characters are "partial".
    answer.closeAfterBytes = 10;
    server.setAnswer(answer);
    QSignalSpy showWindow(&cycle.request(), &http_request::HttpRequest::showWindowRequested);
    ASSERT_TRUE(Send(Url()));
    // A broken-off answer asks for the window exactly once.
    EXPECT_EQ(showWindow.count(), 1);
    EXPECT_EQ(shown, (QList<Shown>{kBlank, {"partial an", "partial"}}));
}

TEST_F(Cycle, ReadOnlyCurrentDirectoryNeverShowsTheOldAnswer) {
    ASSERT_TRUE(upload_test::WriteWhole(ReplyFile(), "success\n"));
    // Replacing or deleting a file needs write permission on its folder, so locking the folder
    // blocks both while the old answer stays readable.
    upload_test::LockedFolder locked(cwd.path());
    if (!locked.locked())
        GTEST_SKIP() << "this system offers no way to lock " << cwd.path().toStdString();
    QSignalSpy ended(&cycle.request(), &http_request::HttpRequest::ended);
    QSignalSpy status(&cycle.request(), &http_request::HttpRequest::status);
    // The order matters: the spies are not cleared between passes, and the 500 pass expects
    // exactly one `ended` signal so far. The 0 stands for no answer at all.
    for (const int code : {500, 0}) {
        shown.clear();
        if (code == 0) {
            // No answer at all: the blanks stay.
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            const quint16 closed = probe.serverPort();
            // The probe is still in scope during the send, so it has to be closed by hand for the
            // port to refuse the connection.
            probe.close();
            ASSERT_TRUE(Send("http://127.0.0.1:" + std::to_string(closed) + "/x"));
            EXPECT_EQ(shown, QList<Shown>{kBlank});
            const QString last = status.last().at(0).toString();
            EXPECT_TRUE(last.startsWith("Erreur URL at ")) << last.toStdString();
            // The status carries both facts: the failed request at its start, and after it the old
            // file that could not be deleted, with its path.
            EXPECT_TRUE(last.contains(" - old reply file not deleted: " + ReplyFile() + ": "))
                << last.toStdString();
            continue;
        }
        Answering(code, "new answer");
        ASSERT_TRUE(Send(Url()));
        // The answer reaches the displays even though the file could not be written, and so does
        // the body of a 500.
        EXPECT_EQ(shown, (QList<Shown>{kBlank, {"new answer", "new ans"}}));
        ASSERT_EQ(ended.count(), 1);
        EXPECT_FALSE(ended[0].at(1).toBool());  // no eraser: the file was not written
        const QString last = status.last().at(0).toString();
        EXPECT_TRUE(last.contains(" - reply file not written: " + ReplyFile() + ": "))
            << last.toStdString();
    }
    QByteArray left;
    ASSERT_TRUE(upload_test::ReadWhole(ReplyFile(), &left));
    EXPECT_EQ(left, "success\n");  // the old file stays as it was, shown nowhere
}

TEST_F(Cycle, ReplyPathTakenByAFolderStillShowsTheAnswer) {
    // The entry inside makes the folder non-empty, so it can be neither removed with a plain
    // `rmdir` nor replaced by renaming a file onto it.
    ASSERT_TRUE(QDir().mkpath(ReplyFile() + "/inside"));
    ASSERT_TRUE(Send(Url()));
    EXPECT_EQ(shown, (QList<Shown>{kBlank, {"success\n", "success"}}));
    EXPECT_TRUE(QFileInfo(ReplyFile()).isDir());
    // Nothing half-written is left beside it.
    EXPECT_EQ(QDir(cwd.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"stationlog.txt"});
}

TEST_F(Cycle, NewReplyFileHasTheModeOfAnOrdinaryFile) {
    // With this mask an ordinary new file gets 0666 & ~027 = 0640. A file created as a private
    // temporary one would be 0600 and lack the group's read bit. The mask belongs to the whole
    // process, so it is put back before the assertion, which could leave the test early.
    const mode_t previous = ::umask(027);
    const bool sent = Send(Url());
    ::umask(previous);
    ASSERT_TRUE(sent);
    // Qt keeps separate bits, 0x0700, for what the current user may do. This mask leaves them out
    // and keeps those of owner, group and others.
    const QFile::Permissions ownerGroupOther(0x7077);
    EXPECT_EQ(QFileInfo(ReplyFile()).permissions() & ownerGroupOther,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    EXPECT_EQ(QDir(cwd.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"stationlog.txt"});
}

TEST_F(Cycle, NestedCycleIsRefused) {
    Answer slow;
    // The pause between the two pieces keeps the first request open long enough for the second
    // call to meet it.
    slow.writeSizes = {3, 3};
    slow.writePauseMs = 200;
    server.setAnswer(slow);
    QSignalSpy finished(&cycle, &SendCycle::finished);
    ASSERT_TRUE(cycle.Envoi(Url("/first")));
    EXPECT_TRUE(cycle.busy());
    // `Envoi` returns while its request is still running, so this second call really falls inside
    // the first cycle. It is refused, not queued.
    EXPECT_FALSE(cycle.Envoi(Url("/second")));
    ASSERT_TRUE(WaitForCount(finished, 1));
    // Gives a stray second end that is still waiting in the event queue the chance to arrive
    // before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].target, "/first");
    // The blanks and the answer of the first cycle. A refused call must not blank the displays
    // again, which would make it three.
    EXPECT_EQ(shown.size(), 2);
    // Once it is over, the next cycle runs.
    ASSERT_TRUE(Send(Url("/third")));
    // "/first" and "/third"; the refused "/second" never reached the server, not even late.
    EXPECT_EQ(server.requests().size(), 2);
}

}  // namespace
