// OpenUrl against a real HTTP(S) server on 127.0.0.1: what the status line says, the
// three progress steps, and what lands in the reply file.
#include "transport/http_request.h"

#include <gtest/gtest.h>

#include <QTcpServer>

#include "services/upload_services.h"
#include "test_http_server.h"
#include "upload_test_helpers.h"

using http_request::HttpAnswer;
using http_request::HttpRequest;
using upload_outcome::Kind;
using upload_outcome::Outcome;
using Got = HttpAnswer::Kind;
using test_support::Answer;
using test_support::TestHttpServer;
using upload_test::Recorder;
using upload_test::WaitForCount;

namespace {

QByteArray PatternBody(int size) {
    QByteArray body;
    body.reserve(size);
    for (int i = 0; i < size; ++i) body += static_cast<char>('0' + (i * 7 + i / 61) % 75);
    return body;
}

// The bar's first third at the start; "open internet OK" only once a connection is open. A
// whole answer gets no words here, whatever its status: what it means is the service's, and
// how a try ended is the cycle's to say.
const QStringList kAnswered = {"progress: 1", "step: open internet OK", "step: open URL OK",
                               "progress: 2", "progress: 3",            "ended: eraser"};
// Nothing was opened: no "open internet OK" before the end.
const QStringList kNoAnswer = {"progress: 1", "ended: eraser"};
// The request went out, no answer came.
const QStringList kSentNoAnswer = {"progress: 1", "step: open internet OK", "ended: eraser"};
const QStringList kBrokenBody = {"progress: 1", "step: open internet OK", "step: open URL OK",
                                 "progress: 2", "show window",            "ended: eraser"};

// The judge the requests are made with: Weather Underground's.
const http_request::Judge kJudge =
    upload_services::Describe(upload_services::Service::WUnderground).judge;

// An outcome's kind and reason as the judge gives them.
struct Expected {
    Kind kind;
    const char* reason;
};

// What came back as the transfer kind says: an answer, whole or broken off (with why), or
// none (with why, and the transfer text naming it).
void ExpectCameBack(const Outcome& outcome, Got got) {
    EXPECT_EQ(outcome.answered, got != Got::NoAnswer);
    EXPECT_EQ(outcome.error.isEmpty(), got == Got::Answered) << outcome.error.toStdString();
    if (got == Got::NoAnswer) {
        EXPECT_FALSE(outcome.httpStatus.has_value());
        EXPECT_EQ(outcome.transfer, QStringLiteral("no answer: ") + outcome.error);
    } else {
        ASSERT_TRUE(outcome.httpStatus.has_value());
        EXPECT_EQ(outcome.transfer, QStringLiteral("HTTP %1%2")
                                        .arg(*outcome.httpStatus)
                                        .arg(got == Got::BrokenBody ? " (answer broken off)" : ""));
    }
}

// A large body the service would accept: "success" on its first line.
QByteArray SuccessThenPattern(int size) { return "success\n" + PatternBody(size); }

// Runs one request and waits for its end.
struct OneRequest {
    explicit OneRequest(HttpRequest& request)
        : recorder(request), ended(&request, &HttpRequest::ended) {}
    bool finish() { return WaitForCount(ended, 1) && ended.count() == 1; }
    Recorder recorder;
    QSignalSpy ended;
};

struct ServedCase {
    const char* name;
    Answer answer;
    Got got;  // what came back
    int httpStatus;
    Expected outcome;  // Weather Underground's judge of it
    QStringList events;
    int timeoutMs;        // request time-out for the case
    qint64 writtenBytes;  // bytes the reply file must hold; -1 for the whole body
};

void PrintTo(const ServedCase& c, std::ostream* os) { *os << c.name; }

Answer With(int status, QByteArray body) {
    Answer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

Answer InOddPieces(Answer answer, bool chunked) {
    answer.writeSizes = {1, 7, 333, 1021, 2047, 2049, 4093, 13};
    answer.writePauseMs = 1;
    answer.chunkedEncoding = chunked;
    return answer;
}

Answer Encoded(Answer answer) {
    answer.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
    return answer;
}

Answer CutAfter(Answer answer, qint64 bytes) {
    answer.closeAfterBytes = bytes;
    return answer;
}

Answer StallAfterFirstPiece(Answer answer) {
    answer.writeSizes = {1000, 1000000};
    answer.writePauseMs = 60000;
    return answer;
}

// The body a byte at a time, each a while after the last: always moving, slower in all than
// a time-out.
Answer Moving(Answer answer, int pauseMs) {
    answer.writeSizes = {1};
    answer.writePauseMs = pauseMs;
    return answer;
}

Answer Silent() {
    Answer answer;
    answer.neverAnswer = true;
    return answer;
}

std::vector<ServedCase> ServedCases() {
    const QByteArray refused = "INVALIDPASSWORDID|Password or key and/or id are incorrect";
    const QByteArray page = "<html><body><h1>500 Internal Server Error</h1></body></html>\n";
    return {
        {"Success", With(200, "success\n"), Got::Answered, 200, {Kind::Accepted, ""}, kAnswered,
         30000, -1},
        {"WrongPassword401", With(401, refused), Got::Answered, 401, {Kind::Refused, "HTTP 401"},
         kAnswered, 30000, -1},
        {"ServerError500", With(500, page), Got::Answered, 500, {Kind::Failing, "HTTP 500"},
         kAnswered, 30000, -1},
        {"NotFound404", With(404, "no such page"), Got::Answered, 404,
         {Kind::Failing, "HTTP 404"}, kAnswered, 30000, -1},
        {"SuccessInAnyCase", With(200, " SUCCESS \r\nsecond line"), Got::Answered, 200,
         {Kind::Accepted, ""}, kAnswered, 30000, -1},
        {"WrongPassword200", With(200, refused), Got::Answered, 200, {Kind::Refused, "HTTP 200"},
         kAnswered, 30000, -1},
        {"FieldsMissing200", With(200, "RapidFire Server\n"), Got::Answered, 200,
         {Kind::Refused, "HTTP 200"}, kAnswered, 30000, -1},
        {"Large60kInOddPieces", InOddPieces(With(200, SuccessThenPattern(60000)), false),
         Got::Answered, 200, {Kind::Accepted, ""}, kAnswered, 30000, -1},
        {"Large60kChunkedEncoding", InOddPieces(With(200, SuccessThenPattern(60000)), true),
         Got::Answered, 200, {Kind::Accepted, ""}, kAnswered, 30000, -1},
        {"LargeBodyWithoutSuccess", InOddPieces(With(200, PatternBody(60000)), false),
         Got::Answered, 200, {Kind::Refused, "HTTP 200"}, kAnswered, 30000, -1},
        {"EmptyBody", With(200, ""), Got::Answered, 200, {Kind::Refused, "HTTP 200"}, kAnswered,
         30000, -1},
        {"ClosedMidBody", CutAfter(With(200, PatternBody(10000)), 4321), Got::BrokenBody, 200,
         {Kind::Failing, "answer broken off"}, kBrokenBody, 30000, 4321},
        // Plain text was asked for: a compressed body (cut short or not) is none we can read.
        {"CompressedAnswerAnyway", Encoded(With(200, QByteArray("\x1f\x8b\x08\x00", 4))),
         Got::BrokenBody, 200, {Kind::Failing, "answer broken off"}, kBrokenBody, 30000, -1},
        {"ClosedMidChunkedBody", CutAfter(InOddPieces(With(200, PatternBody(10000)), true), 5000),
         Got::BrokenBody, 200, {Kind::Failing, "answer broken off"}, kBrokenBody, 30000, -2},
        {"StallsAfterHeaders", StallAfterFirstPiece(With(200, PatternBody(5000))),
         Got::BrokenBody, 200, {Kind::Failing, "time-out in the middle of the answer"},
         kBrokenBody, 1000, 1000},
        // Eight bytes 300 ms apart: over two seconds, never a second without progress.
        {"MovingLongerThanTheTimeOut", Moving(With(200, "success\n"), 300), Got::Answered, 200,
         {Kind::Accepted, ""}, kAnswered, 1000, -1},
        {"NeverAnswers", Silent(), Got::NoAnswer, 0, {Kind::Failing, "time-out"}, kSentNoAnswer,
         1000, 0},
    };
}

class ServedAnswer : public ::testing::TestWithParam<ServedCase> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(server.listen());
    }
    QTemporaryDir folder;
    TestHttpServer server;
};

TEST_P(ServedAnswer, ReportsStepsAndWritesTheBody) {
    const ServedCase& c = GetParam();
    server.setAnswer(c.answer);
    HttpRequest request(kJudge);
    request.setTimeout(std::chrono::milliseconds(c.timeoutMs));
    const QString path = folder.filePath("replylog.txt");
    OneRequest run(request);
    request.OpenUrl(server.url("/weatherstation/updateweatherstation.php?ID=X"), path);
    EXPECT_TRUE(request.busy());
    ASSERT_TRUE(run.finish());
    EXPECT_FALSE(request.busy());

    EXPECT_EQ(run.recorder.events, c.events);
    const Outcome& outcome = run.recorder.outcomes.at(0);
    EXPECT_EQ(outcome.kind, c.outcome.kind);
    EXPECT_EQ(outcome.reason.toStdString(), c.outcome.reason);
    ExpectCameBack(outcome, c.got);
    if (c.got != Got::NoAnswer) {
        EXPECT_EQ(outcome.httpStatus, c.httpStatus);
    }
    EXPECT_EQ(outcome.filePath, path);
    EXPECT_EQ(server.requests().size(), 1);
    // Error texts name the URL without its query, which carries the password.
    EXPECT_FALSE(outcome.error.contains("ID=X")) << outcome.error.toStdString();

    QByteArray written;
    if (c.got == Got::NoAnswer) {
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_FALSE(outcome.fileWritten);
        EXPECT_TRUE(outcome.retry);
        // A time-out in words a log reader understands, not Qt's "Operation canceled".
        EXPECT_TRUE(outcome.error.endsWith(": time-out after 1 s without progress"))
            << outcome.error.toStdString();
        return;
    }
    ASSERT_TRUE(upload_test::ReadWhole(path, &written));
    EXPECT_TRUE(outcome.fileWritten);
    EXPECT_EQ(written, outcome.answer);
    if (c.writtenBytes == -1) {
        EXPECT_EQ(written, c.answer.body);
    } else if (c.writtenBytes == -2) {
        // Chunked pieces stop at a chunk edge at or before the cut: a prefix, never more.
        EXPECT_LE(written.size(), 5000);
        EXPECT_TRUE(c.answer.body.startsWith(written));
    } else {
        EXPECT_EQ(written, c.answer.body.left(c.writtenBytes));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, ServedAnswer, ::testing::ValuesIn(ServedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Servers that would hold a request open for hours or send without end: every request
// ends by its deadline, keeps at most kMaxBodyBytes, and is a passing failure.
struct HostileCase {
    const char* name;
    Answer answer;
    int deadlineMs;
    Got got;
    QStringList events;
    qint64 keptBytes;  // body bytes kept, shown and written
    bool tooLong;
    bool timedOut;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

Answer Trickle(QByteArray body, int everyMs) {
    Answer answer = With(200, std::move(body));
    answer.trickleMs = everyMs;
    return answer;
}

Answer EndlessChunked() {
    Answer answer = With(200, "success\n" + PatternBody(4088));
    answer.chunkedEncoding = true;
    answer.endless = true;
    return answer;
}

std::vector<HostileCase> HostileCases() {
    constexpr qint64 kMax = http_request::kMaxBodyBytes;
    // A byte every 1.5 s: the request would take minutes without its 3.5 s deadline.
    return {
        {"TrickleBeforeTheHeaders", Trickle("success\n", 1500), 3500, Got::NoAnswer, kSentNoAnswer,
         0, false, true},
        {"TrickleAfterTheHeaders",
         [] {
             Answer a = With(200, PatternBody(200));
             a.writeSizes = {1};
             a.writePauseMs = 1500;
             return a;
         }(),
         3500, Got::BrokenBody, kBrokenBody, 3, false, true},
        {"EndlessChunkedBody", EndlessChunked(), 60000, Got::BrokenBody, kBrokenBody, kMax, true,
         false},
        {"TenMegabytesWithLength", With(200, "success\n" + PatternBody(10 << 20)), 60000,
         Got::BrokenBody, kBrokenBody, kMax, true, false},
        {"OneByteTooMany", With(200, PatternBody(kMax + 1)), 60000, Got::BrokenBody, kBrokenBody,
         kMax, true, false},
        {"ExactlyTheLimit", With(200, PatternBody(kMax)), 60000, Got::Answered, kAnswered, kMax,
         false, false},
    };
}

class HostileAnswer : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileAnswer, EndsBoundedAsAPassingFailure) {
    const HostileCase& c = GetParam();
    TestHttpServer server;
    ASSERT_TRUE(server.listen());
    server.setAnswer(c.answer);
    QTemporaryDir folder;
    const QString path = folder.filePath("replylog.txt");
    HttpRequest request(kJudge);
    // Far beyond the trickle's pauses and the deadline: only the deadline can end it.
    request.setTimeout(std::chrono::milliseconds(10000));
    request.setDeadline(std::chrono::milliseconds(c.deadlineMs));
    OneRequest run(request);
    request.OpenUrl(server.url("/weatherstation/updateweatherstation.php?ID=X"), path);
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.recorder.events, c.events);
    const Outcome& outcome = run.recorder.outcomes.at(0);
    ExpectCameBack(outcome, c.got);
    // Every bounded ending but a whole answer at the limit is a passing failure, said so.
    if (c.got != Got::Answered) {
        EXPECT_EQ(outcome.kind, Kind::Failing);
        EXPECT_TRUE(outcome.retry);
        const char* reason = c.tooLong                  ? "answer longer than 64 KiB"
                             : c.got == Got::BrokenBody ? "time-out in the middle of the answer"
                                                        : "time-out";
        EXPECT_EQ(outcome.reason.toStdString(), reason);
    }
    if (c.timedOut) {
        EXPECT_TRUE(outcome.error.endsWith(": time-out after 3.5 s: no whole answer in that time"))
            << outcome.error.toStdString();
    }
    if (c.tooLong) {
        EXPECT_TRUE(outcome.error.endsWith(": answer longer than 65536 bytes"))
            << outcome.error.toStdString();
    }
    if (c.got == Got::NoAnswer) {
        EXPECT_FALSE(QFile::exists(path));
        return;
    }
    if (c.timedOut) {
        // What trickled in before the deadline, and no more.
        EXPECT_GE(outcome.answer.size(), 1);
        EXPECT_LE(outcome.answer.size(), c.keptBytes);
    } else {
        EXPECT_EQ(outcome.answer.size(), c.keptBytes);
    }
    // The body as sent (an endless one repeats its pieces), up to what was kept.
    const QByteArray sent = c.answer.endless ? c.answer.body.repeated(20) : c.answer.body;
    EXPECT_EQ(outcome.answer, sent.left(outcome.answer.size()));
    QByteArray written;
    ASSERT_TRUE(upload_test::ReadWhole(path, &written));
    EXPECT_EQ(written, outcome.answer);
    if (c.tooLong || c.timedOut) {
        EXPECT_FALSE(outcome.error.isEmpty());
        EXPECT_FALSE(outcome.error.contains("ID=X")) << outcome.error.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, HostileAnswer, ::testing::ValuesIn(HostileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

class NoAnswerAtAll : public ::testing::TestWithParam<const char*> {};

quint16 ClosedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

TEST_P(NoAnswerAtAll, ShowsErreurUrlAndWritesNothing) {
    QString url = QString::fromUtf8(GetParam());
    url.replace("<closed-port>", QString::number(ClosedPort()));
    QTemporaryDir folder;
    const QString path = folder.filePath("replylog.txt");
    HttpRequest request(kJudge);
    request.setTimeout(std::chrono::milliseconds(5000));
    OneRequest run(request);
    request.OpenUrl(url, path);
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.recorder.events, kNoAnswer);
    ExpectCameBack(run.recorder.outcomes.at(0), Got::NoAnswer);
    EXPECT_EQ(run.recorder.outcomes.at(0).kind, Kind::Failing);
    EXPECT_FALSE(run.recorder.outcomes.at(0).reason.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
    const QString why = run.recorder.outcomes.at(0).error;
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(why.contains("secret")) << why.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Urls, NoAnswerAtAll,
    ::testing::Values("", "http://", "not a url at all", "ftp://127.0.0.1/x?PASSWORD=secret",
                      "http://127.0.0.1:<closed-port>/refused?PASSWORD=secret",
                      "http://host.invalid/unknown?PASSWORD=secret",
                      // A '#' in the host setting: the query becomes a fragment.
                      "http://127.0.0.1:<closed-port>#/weatherstation/"
                      "updateweatherstation.php?ID=K&PASSWORD=secret"));

// With a '#' in the host the server is reached at "/"; whatever it answers, no text the
// request gives out holds the password that now sits in the fragment.
TEST(OpenUrl, FragmentInTheHostShowsNoPassword) {
    Answer notFound = With(404, "Not Found");
    Answer cutShort = CutAfter(With(200, PatternBody(100)), 10);
    for (const Answer& answer : {notFound, cutShort, Silent()}) {
        TestHttpServer server;
        ASSERT_TRUE(server.listen());
        server.setAnswer(answer);
        QTemporaryDir folder;
        HttpRequest request(kJudge);
        request.setTimeout(std::chrono::milliseconds(500));
        OneRequest run(request);
        request.OpenUrl(QStringLiteral("http://127.0.0.1:%1#/weatherstation/"
                                       "updateweatherstation.php?ID=K&PASSWORD=secret")
                            .arg(server.port()),
                        folder.filePath("a"));
        ASSERT_TRUE(run.finish());
        ASSERT_EQ(server.requests().size(), 1);
        EXPECT_EQ(server.requests()[0].target, "/");
        const Outcome& outcome = run.recorder.outcomes.at(0);
        // A whole answer (the 404) carries no error: the status says it all.
        EXPECT_EQ(outcome.error.isEmpty(), answer.status == 404);
        for (const QString& text :
             run.recorder.events +
                 QStringList{outcome.error, outcome.fileNote, outcome.transfer, outcome.reason}) {
            EXPECT_FALSE(text.contains("secret")) << text.toStdString();
            EXPECT_FALSE(text.contains("PASSWORD")) << text.toStdString();
        }
    }
}

TEST(OpenUrl, SendsTheTargetUnchangedWithOurUserAgent) {
    TestHttpServer server;
    ASSERT_TRUE(server.listen());
    QTemporaryDir folder;
    HttpRequest request(kJudge);
    OneRequest run(request);
    const QString target =
        "/weatherstation/updateweatherstation.php?ID=E2E&PASSWORD=p%26ss%20w"
        "&dateutc=2010-05-10%2010%3A40%3A00&softwaretype=Morvent_1.02&action=updateraw";
    request.OpenUrl(server.url(target), folder.filePath("a"));
    ASSERT_TRUE(run.finish());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].target, target.toUtf8());
    EXPECT_EQ(server.requests()[0].header("User-Agent"), "Morvent/1.02");
    // The answers are a word or two; a compressed one cut short would read as empty.
    EXPECT_EQ(server.requests()[0].header("Accept-Encoding"), "identity");
}

TEST(OpenUrl, TwoRequestsBothReachTheServer) {
    TestHttpServer server;
    ASSERT_TRUE(server.listen());
    server.queueAnswer(With(200, "first"));
    server.setAnswer(With(200, "second"));
    QTemporaryDir folder;
    const QString path = folder.filePath("a");
    HttpRequest request(kJudge);
    for (const QByteArray& expected : {QByteArray("first"), QByteArray("second")}) {
        OneRequest run(request);
        request.OpenUrl(server.url("/same"), path);
        ASSERT_TRUE(run.finish());
        QByteArray written;
        ASSERT_TRUE(upload_test::ReadWhole(path, &written));
        EXPECT_EQ(written, expected);  // never an answer from a cache
    }
    EXPECT_EQ(server.requests().size(), 2);
}

TEST(OpenUrl, FollowsARedirect) {
    TestHttpServer server;
    ASSERT_TRUE(server.listen());
    Answer moved = With(302, "");
    moved.headers = {{"Location", "/moved-here"}};
    server.queueAnswer(moved);
    server.setAnswer(With(200, "success\n"));
    QTemporaryDir folder;
    HttpRequest request(kJudge);
    OneRequest run(request);
    request.OpenUrl(server.url("/first"), folder.filePath("a"));
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.recorder.events, kAnswered);
    // Qt's own redirect handling now and then writes the first GET twice on its connection
    // (seen with strace; owncloud/client#11581 saw the same), so only the order is fixed.
    ASSERT_GE(server.requests().size(), 2);
    EXPECT_EQ(server.requests().first().target, "/first");
    EXPECT_EQ(server.requests().last().target, "/moved-here");
    for (const auto& seen : server.requests())
        EXPECT_TRUE(seen.target == "/first" || seen.target == "/moved-here");
    EXPECT_EQ(run.recorder.outcomes.at(0).answer, "success\n");
    EXPECT_EQ(run.recorder.outcomes.at(0).kind, Kind::Accepted);
}

TEST(OpenUrl, AnotherRequestWhileBusyIsIgnored) {
    TestHttpServer server;
    ASSERT_TRUE(server.listen());
    QTemporaryDir folder;
    HttpRequest request(kJudge);
    OneRequest run(request);
    request.OpenUrl(server.url("/one"), folder.filePath("a"));
    request.OpenUrl(server.url("/two"), folder.filePath("b"));
    ASSERT_TRUE(run.finish());
    QCoreApplication::processEvents();
    EXPECT_EQ(run.ended.count(), 1);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].target, "/one");
    EXPECT_FALSE(QFile::exists(folder.filePath("b")));
}

TEST(OpenUrl, AbortedRequestEndsSilently) {
    TestHttpServer server;
    ASSERT_TRUE(server.listen());
    server.setAnswer(Silent());
    QTemporaryDir folder;
    HttpRequest request(kJudge);
    OneRequest run(request);
    request.OpenUrl(server.url("/slow"), folder.filePath("a"));
    request.abort();
    EXPECT_FALSE(request.busy());
    QSignalSpy never(&request, &HttpRequest::ended);
    EXPECT_FALSE(never.wait(300));
    EXPECT_FALSE(QFile::exists(folder.filePath("a")));
}

TEST(OpenUrl, UnwritableReplyFileStartsNoEraser) {
    TestHttpServer server;
    ASSERT_TRUE(server.listen());
    QTemporaryDir folder;
    // A non-empty folder where the file should go cannot be replaced by a file.
    const QString path = folder.filePath("replylog.txt");
    ASSERT_TRUE(QDir().mkpath(path + "/inside"));
    HttpRequest request(kJudge);
    OneRequest run(request);
    request.OpenUrl(server.url("/x"), path);
    ASSERT_TRUE(run.finish());
    // The note the status line appends to the answer's own words says why.
    QStringList expected = kAnswered;
    expected.last() = "ended: no eraser";
    EXPECT_EQ(run.recorder.events, expected);
    EXPECT_EQ(run.recorder.outcomes.at(0).fileNote,
              " - reply file not written: " + path + ": Is a directory");
    EXPECT_FALSE(run.recorder.outcomes.at(0).fileWritten);
    EXPECT_EQ(run.recorder.outcomes.at(0).fileError, "Is a directory");
    EXPECT_TRUE(QFileInfo(path).isDir());
}


}  // namespace
