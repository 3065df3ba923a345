// The relay's judging, retries and health against a real local server with scripted
// answers: what each due tick sends, what the status line, the tip line, the alert flag
// and the notifications say. Only the clock is fake; retries are 50 ms apart.
#include <gtest/gtest.h>

#include <QFile>

#include "relay.h"
#include "relay_fixture.h"

using relay::Relay;
using test_support::Answer;
using upload_test::With;
using upload_test::WaitForCount;

namespace {

constexpr std::chrono::milliseconds kShortRetry{50};
constexpr std::chrono::milliseconds kLongRetry{60000};  // never reached inside a test
const QByteArray kWrongPassword = "INVALIDPASSWORDID|Password or key and/or id are incorrect";
const QString kFailing = QStringLiteral("Morvent: uploads failing");
const QString kAgain = QStringLiteral("Morvent: uploads accepted again");

Answer Silent() {
    Answer answer;
    answer.neverAnswer = true;
    return answer;
}

Answer BrokenOff() {
    Answer answer = With(200, QByteArray(4000, 's'));
    answer.closeAfterBytes = 100;
    return answer;
}

// A relay that sends at every due tick (interval 0, AutoSending on), with spies on what
// it reports.
class Sending : public upload_test::RelayFixture {
  protected:
    void SetUp() override {
        RelayFixture::SetUp();
        CompleteSettings("0", "1");
        relay.emplace(places, clock);
        ASSERT_TRUE(relay->LoadSettings().complete);
        relay->setRetryDelay(kShortRetry);
        relay->primary().request().setTimeout(std::chrono::milliseconds(300));
        finished.emplace(&*relay, &Relay::tryEnded);
        QObject::connect(&*relay, &Relay::status, &*relay,
                         [this](const QString& text) { statuses << text; });
        QObject::connect(&*relay, &Relay::notify, &*relay,
                         [this](const QString& title, const QString& message) {
                             notices << title;
                             // The tip says more: when a refused service is asked again.
                             EXPECT_TRUE(relay->healthLine().startsWith(message))
                                 << relay->healthLine().toStdString();
                         });
        QObject::connect(&*relay, &Relay::healthChanged, &*relay,
                         [this](const QString& line, bool alert) {
                             lines << line;
                             EXPECT_EQ(alert, relay->healthAlert());
                         });
    }
    void Queue(const QList<Answer>& answers) {
        for (const Answer& answer : answers) server.queueAnswer(answer);
    }
    // A due tick, then its cycles until `cycles` have ended in all.
    bool DueTickAndWait(int cycles) {
        relay->schedule().Reset();  // interval 0: the next tick is due
        relay->Tick();
        return WaitForCount(*finished, cycles);
    }
    QStringList Ending(const QString& words) const { return statuses.filter(words); }

    std::optional<Relay> relay;
    std::optional<QSignalSpy> finished;
    QStringList statuses;
    QStringList notices;
    QStringList lines;
};

struct ScriptCase {
    const char* name;
    QList<Answer> answers;
    int requests;
    const char* lastStatus;  // start of the status that ended the last cycle
    const char* line;
    bool alert;
    QStringList notices;
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class OneDueTick : public Sending, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(OneDueTick, JudgesRetriesAndReports) {
    const ScriptCase& c = GetParam();
    Queue(c.answers);
    server.setAnswer(With(200, "success\n"));  // beyond the script: a retry too many shows
    EXPECT_EQ(relay->healthLine(), "Nothing sent yet");
    ASSERT_TRUE(DueTickAndWait(c.requests));
    // The last cycle planned no further retry: the tries of this tick are over.
    EXPECT_FALSE(relay->retryPending());
    EXPECT_FALSE(relay->primary().busy());
    EXPECT_EQ(finished->count(), c.requests);
    EXPECT_EQ(server.requests().size(), c.requests);
    // Every try is a whole cycle the user sees: its status words and its reply file.
    EXPECT_EQ(statuses.count("open internet OK"), c.requests);
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_TRUE(statuses.last().startsWith(c.lastStatus)) << statuses.last().toStdString();
    EXPECT_EQ(relay->healthLine().toStdString(), c.line);
    EXPECT_EQ(relay->healthAlert(), c.alert);
    EXPECT_EQ(lines.size(), c.requests);
    EXPECT_EQ(notices, c.notices);
    const Answer& last = c.answers.last();
    if (!last.neverAnswer) {
        QByteArray written;
        ASSERT_TRUE(upload_test::ReadWhole(ReplyFile(), &written));
        EXPECT_EQ(written, last.closeAfterBytes < 0 ? last.body : last.body.left(100));
    }
    // Every try sends the same observation: nothing was read in between.
    for (const auto& request : server.requests())
        EXPECT_EQ(request.target, server.requests().first().target);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, OneDueTick,
    ::testing::Values(
        ScriptCase{"PassingTwiceThenAccepted",
                   {With(503, "busy"), With(503, "busy"), With(200, "success\n")},
                   3,
                   "Request OK at ",
                   "Last upload accepted at 12:00",
                   false,
                   {}},
        ScriptCase{"FailingThreeTimes",
                   {With(503, "busy"), With(503, "busy"), With(503, "still busy")},
                   3,
                   "Erreur HTTP 503 at ",
                   "Failing since 12:00: HTTP 503",
                   true,
                   {kFailing}},
        ScriptCase{"WrongPassword401",
                   {With(401, kWrongPassword)},
                   1,
                   "Erreur HTTP 401 at ",
                   "Refused at 12:00: INVALIDPASSWORDID|Password or key and/or id are incorrect; "
                   "next try at 12:01",
                   true,
                   {kFailing}},
        ScriptCase{"WrongPasswordWith200",
                   {With(200, kWrongPassword)},
                   1,
                   "Erreur WU at ",
                   "Refused at 12:00: INVALIDPASSWORDID|Password or key and/or id are incorrect; "
                   "next try at 12:01",
                   true,
                   {kFailing}},
        ScriptCase{"NotFoundIsNotRetried",
                   {With(404, "no such page")},
                   1,
                   "Erreur HTTP 404 at ",
                   "Failing since 12:00: HTTP 404",
                   true,
                   {kFailing}},
        ScriptCase{"TimeOutRetried",
                   {Silent(), With(200, "success\n")},
                   2,
                   "Request OK at ",
                   "Last upload accepted at 12:00",
                   false,
                   {}},
        ScriptCase{"BrokenAnswerRetried",
                   {BrokenOff(), BrokenOff(), BrokenOff()},
                   3,
                   "File Error",
                   "Failing since 12:00: answer broken off",
                   true,
                   {kFailing}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sending, AcceptedAgainAtTheNextDueTick) {
    Queue({With(503, "busy"), With(503, "busy"), With(503, "busy"), With(200, "success\n")});
    ASSERT_TRUE(DueTickAndWait(3));
    EXPECT_EQ(notices, QStringList{kFailing});
    EXPECT_TRUE(relay->healthLine().startsWith("Failing since 12:00"));
    ASSERT_TRUE(DueTickAndWait(4));
    EXPECT_EQ(server.requests().size(), 4);
    EXPECT_EQ(notices, (QStringList{kFailing, kAgain}));
    EXPECT_EQ(relay->healthLine(), "Last upload accepted at 12:00");
    EXPECT_FALSE(relay->healthAlert());
}

TEST_F(Sending, TheNextDueTickEndsPendingRetries) {
    relay->setRetryDelay(kLongRetry);
    Queue({With(503, "busy"), With(200, "success\n")});
    ASSERT_TRUE(DueTickAndWait(1));
    EXPECT_TRUE(relay->retryPending());
    EXPECT_TRUE(notices.isEmpty());  // a retry is still to come
    // The next tick sends its own snapshot afresh; this tick's tries all failed.
    ASSERT_TRUE(DueTickAndWait(2));
    EXPECT_FALSE(relay->retryPending());
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_EQ(notices, (QStringList{kFailing, kAgain}));
}

TEST_F(Sending, ADueTickWithoutAutoSendingStillEndsRetries) {
    relay->setRetryDelay(kLongRetry);
    Queue({With(503, "busy")});
    ASSERT_TRUE(DueTickAndWait(1));
    ASSERT_TRUE(relay->retryPending());
    relay->SetAutoSending(false);
    relay->schedule().Reset();
    relay->Tick();
    EXPECT_FALSE(relay->retryPending());
    EXPECT_FALSE(relay->primary().busy());
    EXPECT_EQ(notices, QStringList{kFailing});
}

TEST_F(Sending, AManualSendCancelsRetriesAndSendsAtOnce) {
    relay->setRetryDelay(kLongRetry);
    Queue({With(503, "busy"), With(200, "success\n")});
    ASSERT_TRUE(DueTickAndWait(1));
    ASSERT_TRUE(relay->retryPending());
    ASSERT_TRUE(relay->Envoi());
    EXPECT_FALSE(relay->retryPending());
    ASSERT_TRUE(WaitForCount(*finished, 2));
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_FALSE(relay->retryPending());
    EXPECT_EQ(relay->healthLine(), "Last upload accepted at 12:00");
    // The user's send took over: no "failing" notice for the cut, so none to undo.
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(Sending, AManualSendIsRetriedToo) {
    Queue({With(503, "busy"), With(200, "success\n")});
    relay->Lire();
    ASSERT_TRUE(relay->Envoi());
    ASSERT_TRUE(WaitForCount(*finished, 2));
    EXPECT_FALSE(relay->retryPending());
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_FALSE(relay->healthAlert());
}

TEST_F(Sending, ARetrySendsTheLatestSnapshot) {
    Queue({With(503, "busy"), With(200, "success\n")});
    // Between the failure and its retry the station writes a new reading and the user reads it.
    QObject::connect(&*relay, &Relay::tryEnded, &*relay, [this] {
        if (finished->count() != 1) return;  // the spy saw this emission first
        WriteCurrdat(upload_test::Currdat(upload_test::kStationTime + 60, "80.1"));
        relay->Lire();
    });
    ASSERT_TRUE(DueTickAndWait(2));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(server.requests()[0].target.contains("&tempf=70.7&"));
    EXPECT_TRUE(server.requests()[1].target.contains("&tempf=80.1&"));
    EXPECT_TRUE(server.requests()[1].target.contains("&dateutc=2010-05-10%2010%3A41%3A00&"))
        << server.requests()[1].target.toStdString();
}

// A due tick that meets a running retry: the retry is the last of its send, and the due
// snapshot goes as soon as it has ended, once however many ticks met it.
TEST_F(Sending, ADueTickDuringARunningRetryIsSentAfterIt) {
    Answer slowBusy = With(503, "busy");
    slowBusy.writeSizes = {1};
    slowBusy.writePauseMs = 150;
    Queue({With(503, "busy"), slowBusy, With(200, "success\n")});
    relay->schedule().Reset();
    relay->Tick();
    ASSERT_TRUE(upload_test::WaitUntil(
        [this] { return server.requests().size() == 2 && relay->primary().busy(); }));
    WriteCurrdat(upload_test::Currdat(upload_test::kStationTime + 60, "80.1"));
    for (int tick = 0; tick < 2; ++tick) {
        relay->schedule().Reset();
        relay->Tick();
    }
    EXPECT_FALSE(relay->Envoi());  // "Sending" meanwhile is refused, and says why
    // Once for the due ticks that met the request, once for the send by hand.
    EXPECT_EQ(statuses.filter("Previous request still running at ").size(), 2);
    ASSERT_TRUE(WaitForCount(*finished, 3));
    QCoreApplication::processEvents();
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_TRUE(server.requests()[1].target.contains("&tempf=70.7&"));
    EXPECT_TRUE(server.requests()[2].target.contains("&tempf=80.1&"))
        << server.requests()[2].target.toStdString();
    EXPECT_FALSE(relay->retryPending());
    EXPECT_FALSE(relay->primary().busy());
    EXPECT_EQ(relay->healthLine(), "Last upload accepted at 12:00");
}

// Without station data nothing is sent on any path: due tick, "Sending", retry. Each
// says so in the status, gives the reason to the log and turns the health to failing.
TEST_F(Sending, NoStationDataSendsNothingOnAnyPath) {
    QStringList reasons;
    upload_test::CollectNoStationData(relay->primary(), reasons);
    QFile::remove(stationFolder.filePath("currdat.lst"));
    const QString reason = QStringLiteral("currdat.lst not found in ") + stationFolder.path();

    relay->schedule().Reset();
    relay->Tick();  // due tick
    EXPECT_EQ(relay->noStationData(), reason.toStdString());
    EXPECT_FALSE(relay->Envoi());                                    // "Sending"
    EXPECT_EQ(relay->EnvoiOnce().front(), send_guards::Reason::NoStationData);  // --once
    EXPECT_EQ(Ending(QStringLiteral("No station data at ")).size(), 3)
        << statuses.join(u'|').toStdString();
    EXPECT_EQ(reasons, QStringList({reason, reason, reason}));
    EXPECT_EQ(relay->healthLine(), QStringLiteral("Failing since 12:00: ") + reason);
    EXPECT_TRUE(relay->healthAlert());
    EXPECT_EQ(notices, QStringList{kFailing});  // once, as for any failure in a row

    // A retry after the file went away sends nothing either.
    Queue({With(503, "busy")});
    WriteCurrdat(upload_test::Currdat(upload_test::kStationTime));
    QObject::connect(&*relay, &Relay::tryEnded, &*relay, [this] {
        QFile::remove(stationFolder.filePath("currdat.lst"));
        relay->Lire();
    });
    QStringList missing;
    upload_test::CollectNoStationData(relay->primary(), missing);
    ASSERT_TRUE(DueTickAndWait(1));
    EXPECT_TRUE(relay->retryPending());
    ASSERT_TRUE(upload_test::WaitUntil([&] { return missing.size() == 1; }));  // the retry found no station data
    EXPECT_FALSE(relay->retryPending());
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(Ending(QStringLiteral("No station data at ")).size(), 4);
}

// An upload host changed by hand to more than a host: nothing goes there.
TEST_F(Sending, AnUploadHostThatIsNoHostGetsNothing) {
    Set(settings_keys::UploadHost, "127.0.0.1:" + std::to_string(server.port()) + "/x?a=");
    relay->Lire();
    EXPECT_FALSE(relay->Envoi());
    ASSERT_TRUE(DueTickAndWait(0));
    EXPECT_EQ(Ending(QStringLiteral("Settings refused at ")).size(), 2);
    EXPECT_TRUE(relay->healthLine().contains(QStringLiteral("Morvent/UploadHost: ")))
        << relay->healthLine().toStdString();
    EXPECT_TRUE(relay->healthAlert());
    EXPECT_EQ(server.requests().size(), 0);
    EXPECT_TRUE(relay->LoadSettings().settingsProblem.starts_with("Morvent/UploadHost: "));
}

}  // namespace
