// Weather Underground, PWSweather and WOW from the same snapshot, each against a real local
// server standing in for it: what each receives, how each answer is judged, one service down
// while the others are accepted, WOW's own interval, Weather Underground's rapid form, and
// today's single request when none of the new keys is set. Only the clock is fake.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include "relay.h"
#include "relay_fixture.h"
#include "cycle/service_cycle.h"

using relay::Relay;
using service_cycle::ServiceCycle;
using test_support::Answer;
using upload_test::With;
using test_support::TestHttpServer;
using upload_test::WaitForCount;

namespace {

const QByteArray kPwsLogged = "<html><body>Data Logged and posted</body></html>\n";

// The request with today's settings: the snapshot of the fixture's currdat.lst.
const QByteArray kTodaysRequest =
    "/weatherstation/updateweatherstation.php?ID=KTEST1&PASSWORD=p%26ss%20w"
    "&dateutc=2010-05-10%2010%3A40%3A00&winddir=225&windspeedmph=4.5&humidity=81&tempf=70.7"
    "&rainin=0.01&dailyrainin=0.12&baromin=29.92&dewptf=64.6&softwaretype=Morvent_1.02"
    "&action=updateraw";

std::string Local(const TestHttpServer& server) {
    return "127.0.0.1:" + std::to_string(server.port());
}

class Services : public upload_test::RelayFixture {
  protected:
    void SetUp() override {
        RelayFixture::SetUp();
        CompleteSettings("0", "1");
        ASSERT_TRUE(pws.listen());
        ASSERT_TRUE(wow.listen());
        pws.setAnswer(With(200, kPwsLogged));
        wow.setAnswer(With(200, "{}"));
    }
    void EnablePwsweather() {
        Set(settings_keys::PwsweatherID, "PWS7");
        Set(settings_keys::PwsweatherPASSWORD, "pw s");
        Set(settings_keys::PwsweatherScheme, "http");
        Set(settings_keys::PwsweatherHost, Local(pws));
    }
    void EnableWow() {
        Set(settings_keys::WowSiteId, "wow-site");
        Set(settings_keys::WowAuthenticationKey, "123456");
        Set(settings_keys::WowScheme, "http");
        Set(settings_keys::WowHost, Local(wow));
    }
    Relay& Start() {
        relay.emplace(places, clock);
        EXPECT_TRUE(relay->LoadSettings().complete);
        relay->setRetryDelay(std::chrono::milliseconds(50));
        finished.emplace(&*relay, &Relay::tryEnded);
        for (ServiceCycle* other : {&Pws(), &Wow()})
            other->request().setTimeout(std::chrono::milliseconds(500));
        pwsFinished.emplace(&Pws(), &ServiceCycle::tryEnded);
        wowFinished.emplace(&Wow(), &ServiceCycle::tryEnded);
        QObject::connect(&*relay, &Relay::notify, &*relay,
                         [this](const QString& title, const QString&) { notices << title; });
        return *relay;
    }
    ServiceCycle& Pws() { return *relay->services()[1]; }
    ServiceCycle& Wow() { return *relay->services()[2]; }
    void DueTick() {
        relay->schedule().Reset();  // interval 0: the next tick is due
        relay->Tick();
    }
    // Waits until every runner and the relay have ended the given numbers of cycles and
    // no retry is pending.
    bool WaitForCycles(int wu, int pwsCycles, int wowCycles) {
        return WaitForCount(*finished, wu) && WaitForCount(*pwsFinished, pwsCycles) &&
               WaitForCount(*wowFinished, wowCycles) && !relay->retryPending() &&
               !Pws().retryPending() && !Wow().retryPending();
    }
    static QString ReplyFileOf(const char* tag) {
        return QDir::current().filePath(QStringLiteral("morventlog%1.txt").arg(tag));
    }

    TestHttpServer pws;
    TestHttpServer wow;
    std::optional<Relay> relay;
    std::optional<QSignalSpy> finished;
    std::optional<QSignalSpy> pwsFinished;
    std::optional<QSignalSpy> wowFinished;
    QStringList notices;
};

QUrlQuery QueryOf(const test_support::RecordedRequest& request) {
    const QByteArray target = request.target;
    return QUrlQuery(QString::fromLatin1(target.mid(target.indexOf('?') + 1)));
}

TEST_F(Services, NoNewKeysSendExactlyTodaysSingleRequest) {
    Start();
    EXPECT_FALSE(Pws().enabled());
    EXPECT_FALSE(Wow().enabled());
    DueTick();
    ASSERT_TRUE(WaitForCycles(1, 0, 0));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].target, kTodaysRequest);
    EXPECT_EQ(relay->sendingString(),
              server.url(QString::fromLatin1(kTodaysRequest)).toStdString());
    EXPECT_TRUE(pws.requests().isEmpty());
    EXPECT_TRUE(wow.requests().isEmpty());
    EXPECT_EQ(relay->healthLine(), "Last upload accepted at 12:00");
    EXPECT_FALSE(QFile::exists(ReplyFileOf("-pwsweather")));
    EXPECT_FALSE(QFile::exists(ReplyFileOf("-wow")));
    // A send by hand as well.
    ASSERT_TRUE(relay->Envoi());
    ASSERT_TRUE(WaitForCycles(2, 0, 0));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[1].target, kTodaysRequest);
    EXPECT_TRUE(pws.requests().isEmpty());
    EXPECT_TRUE(wow.requests().isEmpty());
}

// Switched off, a service sends nothing and keeps its credentials; on again, it sends.
TEST_F(Services, ASwitchedOffServiceSendsNothing) {
    EnablePwsweather();
    EnableWow();
    Set(settings_keys::PwsweatherEnabled, "0");
    Start();
    EXPECT_FALSE(Pws().enabled());
    EXPECT_TRUE(Wow().enabled());
    DueTick();
    ASSERT_TRUE(WaitForCycles(1, 0, 1));
    EXPECT_TRUE(pws.requests().isEmpty());
    EXPECT_EQ(relay->healthLine(),
              "WU: Last upload accepted at 12:00\nWOW: Last upload accepted at 12:00");
    EXPECT_EQ(profile_files::ReadCfg(places, settings_keys::PwsweatherPASSWORD), "pw s");
    // Off, it makes no request at all; on again, it makes one at once from the snapshot it
    // holds, and the next due tick sends it.
    EXPECT_FALSE(Pws().requestComposed());
    EXPECT_TRUE(Pws().sendingString().empty());
    Set(settings_keys::PwsweatherEnabled, "1");
    relay->LoadSettings();
    EXPECT_TRUE(Pws().enabled());
    EXPECT_TRUE(Pws().requestComposed());
    EXPECT_NE(Pws().sendingString().find("ID=PWS7"), std::string::npos) << Pws().sendingString();
    DueTick();  // the others hold back the observation they took
    ASSERT_TRUE(WaitForCycles(1, 1, 1));
    EXPECT_EQ(pws.requests().size(), 1);
}

TEST_F(Services, OneDueTickReachesAllThreeWithTheSameObservation) {
    EnablePwsweather();
    EnableWow();
    Start();
    DueTick();
    ASSERT_TRUE(WaitForCycles(1, 1, 1));
    ASSERT_EQ(server.requests().size(), 1);
    ASSERT_EQ(pws.requests().size(), 1);
    ASSERT_EQ(wow.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].target, kTodaysRequest);
    EXPECT_EQ(pws.requests()[0].target,
              "/api/v1/submitwx?ID=PWS7&PASSWORD=pw%20s" +
                  kTodaysRequest.mid(kTodaysRequest.indexOf("&dateutc=")));
    const QByteArray wowTail = kTodaysRequest.mid(kTodaysRequest.indexOf("&dateutc="));
    EXPECT_EQ(wow.requests()[0].target,
              "/automaticreading?siteid=wow-site&siteAuthenticationKey=123456" +
                  wowTail.left(wowTail.indexOf("&action=")));
    const QUrlQuery wu = QueryOf(server.requests()[0]);
    for (const TestHttpServer* other : {&pws, &wow}) {
        const QUrlQuery query = QueryOf(other->requests()[0]);
        for (const char* field : upload_services::kFieldNames)
            EXPECT_EQ(query.queryItemValue(field), wu.queryItemValue(field)) << field;
        EXPECT_EQ(query.queryItemValue("dateutc", QUrl::FullyDecoded), "2010-05-10 10:40:00");
        EXPECT_EQ(query.queryItemValue("softwaretype"), "Morvent_1.02");
        EXPECT_EQ(query.queryItemValue("dateutc"), wu.queryItemValue("dateutc"));
    }
    // Each answer in its own reply file.
    QByteArray written;
    ASSERT_TRUE(upload_test::ReadWhole(ReplyFile(), &written));
    EXPECT_EQ(written, "success\n");
    ASSERT_TRUE(upload_test::ReadWhole(ReplyFileOf("-pwsweather"), &written));
    EXPECT_EQ(written, kPwsLogged);
    ASSERT_TRUE(upload_test::ReadWhole(ReplyFileOf("-wow"), &written));
    EXPECT_EQ(written, "{}");
    EXPECT_EQ(relay->healthLine(),
              "WU: Last upload accepted at 12:00\n"
              "PWSweather: Last upload accepted at 12:00\n"
              "WOW: Last upload accepted at 12:00");
    EXPECT_FALSE(relay->healthAlert());
    EXPECT_TRUE(notices.isEmpty());
}

// Windy and AWEKAS beside the first three: each its own path and names, the same
// observation; Windy down while the four others take it.
TEST_F(Services, FiveServicesFromOneTickWithOneDown) {
    TestHttpServer windy, awekas;
    ASSERT_TRUE(windy.listen());
    ASSERT_TRUE(awekas.listen());
    windy.setAnswer(With(503, "busy"));
    awekas.setAnswer(With(200, "success\n"));
    EnablePwsweather();
    EnableWow();
    Set(settings_keys::WindyID, "wnd-42");
    Set(settings_keys::WindyPASSWORD, "wind pass");
    Set(settings_keys::WindyScheme, "http");
    Set(settings_keys::WindyHost, Local(windy));
    Set(settings_keys::AwekasID, "awuser");
    Set(settings_keys::AwekasPASSWORD, "aw-pass");
    Set(settings_keys::AwekasScheme, "http");
    Set(settings_keys::AwekasHost, Local(awekas));
    Start();
    ServiceCycle& windyCycle = *relay->services()[3];
    ServiceCycle& awekasCycle = *relay->services()[4];
    windyCycle.setRetryDelay(std::chrono::milliseconds(20));
    QSignalSpy windyFinished(&windyCycle, &ServiceCycle::tryEnded);
    QSignalSpy awekasFinished(&awekasCycle, &ServiceCycle::tryEnded);
    DueTick();
    // Windy's retries outlast the others' cycles.
    ASSERT_TRUE(WaitForCount(windyFinished, 3));
    ASSERT_TRUE(WaitForCycles(1, 1, 1));
    ASSERT_TRUE(WaitForCount(awekasFinished, 1));
    const QByteArray tail = kTodaysRequest.mid(kTodaysRequest.indexOf("&dateutc="));
    ASSERT_EQ(awekas.requests().size(), 1);
    EXPECT_EQ(awekas.requests()[0].target,
              "/weatherstation/updateweatherstation.php?ID=awuser&PASSWORD=aw-pass" + tail);
    ASSERT_EQ(windy.requests().size(), 3);  // a passing failure, tried twice more
    EXPECT_EQ(windy.requests()[0].target, "/api/v2/observation/update?id=wnd-42&PASSWORD=wind%20pass" +
                                              tail.left(tail.indexOf("&action=")));
    EXPECT_EQ(relay->healthLine(),
              "WU: Last upload accepted at 12:00\n"
              "PWSweather: Last upload accepted at 12:00\n"
              "WOW: Last upload accepted at 12:00\n"
              "Windy: Failing since 12:00: HTTP 503\n"
              "AWEKAS: Last upload accepted at 12:00");
    EXPECT_TRUE(relay->healthAlert());
}

// A host setting of one service that is more than a host: nothing goes to that service on
// any path, its line names the key, and the others send as before.
TEST_F(Services, AHostRefusedForOneServiceLeavesTheOthersSending) {
    EnablePwsweather();
    EnableWow();
    Set(settings_keys::PwsweatherHost, Local(pws) + "/x?a=");
    relay.emplace(places, clock);
    const relay::InitResult loaded = relay->LoadSettings();
    EXPECT_TRUE(loaded.settingsProblem.starts_with("PWSweather/UploadHost: "))
        << loaded.settingsProblem;
    relay.reset();
    Start();
    QStringList pwsStatuses;
    upload_test::CollectStatuses(Pws(), pwsStatuses);
    DueTick();
    ASSERT_TRUE(WaitForCycles(1, 0, 1));
    ASSERT_TRUE(relay->Envoi());
    ASSERT_TRUE(WaitForCycles(2, 0, 1));
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_EQ(wow.requests().size(), 1);  // its own interval holds the second back
    EXPECT_TRUE(pws.requests().isEmpty());
    EXPECT_EQ(pwsStatuses.filter(QStringLiteral("Settings refused at ")).size(), 2)
        << pwsStatuses.join(u'|').toStdString();
    const QStringList lines = relay->healthLine().split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "WU: Last upload accepted at 12:00");
    EXPECT_TRUE(lines[1].startsWith("PWSweather: Failing since 12:00: PWSweather/UploadHost: "))
        << lines[1].toStdString();
    EXPECT_EQ(lines[2], "WOW: Last upload accepted at 12:00");
    EXPECT_EQ(Pws().state().state, station_health::State::HeldBack);
    EXPECT_EQ(notices, QStringList{"Morvent: PWSweather uploads failing"});
}

TEST_F(Services, OneServiceDownWhileTheOthersAreAccepted) {
    EnablePwsweather();
    EnableWow();
    pws.setAnswer(With(503, "down for maintenance"));
    Start();
    QSignalSpy health(&*relay, &Relay::healthChanged);
    DueTick();
    // PWSweather's tries all fail; the others are accepted at the first.
    ASSERT_TRUE(WaitForCycles(1, 3, 1));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(pws.requests().size(), 3);
    EXPECT_EQ(wow.requests().size(), 1);
    EXPECT_EQ(relay->healthLine(),
              "WU: Last upload accepted at 12:00\n"
              "PWSweather: Failing since 12:00: HTTP 503\n"
              "WOW: Last upload accepted at 12:00");
    EXPECT_TRUE(relay->healthAlert());
    EXPECT_FALSE(Wow().state().alert);
    EXPECT_EQ(notices, QStringList{"Morvent: PWSweather uploads failing"});
    ASSERT_FALSE(health.isEmpty());
    EXPECT_EQ(health.last().at(0).toString(), relay->healthLine());
    EXPECT_TRUE(health.last().at(1).toBool());

    // Back again at the next due tick, with the next reading.
    pws.setAnswer(With(200, kPwsLogged));
    WriteCurrdat(upload_test::Currdat(upload_test::kStationTime + 60));
    DueTick();
    ASSERT_TRUE(WaitForCycles(2, 4, 1));  // WOW waits for its own interval
    EXPECT_EQ(notices, (QStringList{"Morvent: PWSweather uploads failing",
                                    "Morvent: PWSweather uploads accepted again"}));
    EXPECT_FALSE(relay->healthAlert());
}

TEST_F(Services, WeatherUndergroundDownWhileTheOthersAreAccepted) {
    EnablePwsweather();
    EnableWow();
    server.setAnswer(With(500, "oops"));
    Start();
    DueTick();
    ASSERT_TRUE(WaitForCycles(3, 1, 1));
    EXPECT_EQ(server.requests().size(), 3);
    EXPECT_EQ(pws.requests().size(), 1);
    EXPECT_EQ(wow.requests().size(), 1);
    EXPECT_EQ(relay->healthLine(),
              "WU: Failing since 12:00: HTTP 500\n"
              "PWSweather: Last upload accepted at 12:00\n"
              "WOW: Last upload accepted at 12:00");
    EXPECT_EQ(notices, QStringList{"Morvent: WU uploads failing"});
}

struct AnswerCase {
    const char* name;
    bool wow;  // WOW's server answers, otherwise PWSweather's
    Answer answer;
    int requests;  // tries of that one due tick
    const char* line;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class EachAnswer : public Services, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(EachAnswer, JudgedAndShown) {
    const AnswerCase& c = GetParam();
    EnablePwsweather();
    EnableWow();
    (c.wow ? wow : pws).setAnswer(c.answer);
    Start();
    DueTick();
    ASSERT_TRUE(WaitForCycles(1, c.wow ? 1 : c.requests, c.wow ? c.requests : 1));
    EXPECT_EQ((c.wow ? wow : pws).requests().size(), c.requests);
    const QString line = (c.wow ? Wow() : Pws()).state().line;
    EXPECT_EQ(line.toStdString(), c.line);
    EXPECT_EQ(relay->healthLine().split(u'\n').at(c.wow ? 2 : 1),
              QLatin1String(c.wow ? "WOW: " : "PWSweather: ") + line);
    EXPECT_EQ((c.wow ? Wow() : Pws()).state().alert, !line.startsWith("Last upload accepted"));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, EachAnswer,
    ::testing::Values(
        AnswerCase{"PwsLogged", false, With(200, kPwsLogged), 1, "Last upload accepted at 12:00"},
        AnswerCase{"PwsBadId", false,
                   With(200, "<html><body>ERROR: Not a vailid Station ID</body></html>"), 1,
                   "Refused at 12:00: ERROR: Not a vailid Station ID; next try at 12:01"},
        AnswerCase{"PwsBadPassword", false,
                   With(200, "<html><body>ERROR: Not a vailid Station ID/Password</body></html>"),
                   1, "Refused at 12:00: ERROR: Not a vailid Station ID/Password; next try at 12:01"},
        AnswerCase{"PwsBadField", false, With(200, "Data parameters invalid, NOT logged.\n"), 1,
                   "Refused at 12:00: Data parameters invalid, NOT logged.; next try at 12:01"},
        AnswerCase{"WowAccepted", true, With(200, "{}"), 1, "Last upload accepted at 12:00"},
        AnswerCase{"WowBadKey", true, With(403, ""), 1, "Refused at 12:00: HTTP 403; next try at 12:30"},
        AnswerCase{"WowBadRequest", true, With(400, "Bad Request"), 1,
                   "Refused at 12:00: Bad Request; next try at 12:30"},
        // Too soon: a passing failure, not tried again before the next due tick.
        AnswerCase{"WowTooSoon", true, With(429, "Too Many Requests"), 1,
                   "Failing since 12:00: HTTP 429"},
        AnswerCase{"WowServerError", true, With(502, ""), 3, "Failing since 12:00: HTTP 502"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Services, WowKeepsItsOwnInterval) {
    EnableWow();
    Start();
    // A due tick every minute; WOW's default interval is 15 minutes.
    QList<int> wowAt;
    int wowCycles = 0;  // cycles of the earlier rounds
    const auto tickAt = [&](int minute) {
        clock.nowUtcSeconds = 1700000000 + minute * 60;
        WriteCurrdat(upload_test::Currdat(upload_test::kStationTime + minute * 60));
        DueTick();
        if (Wow().busy()) wowAt << minute;
        // Every WOW cycle ends before the next tick, so each tick finds WOW idle.
        return WaitForCount(*finished, minute + 1) &&
               WaitForCount(*wowFinished, wowCycles + static_cast<int>(wowAt.size()));
    };
    for (int minute = 0; minute <= 31; ++minute) ASSERT_TRUE(tickAt(minute));
    EXPECT_EQ(wowAt, (QList<int>{0, 15, 30}));
    EXPECT_EQ(wow.requests().size(), 3);
    EXPECT_EQ(server.requests().size(), 32);

    // Below five minutes counts as five.
    Set(settings_keys::WowInterval, "1");
    wowCycles = static_cast<int>(wowAt.size());
    wowAt.clear();
    for (int minute = 32; minute <= 42; ++minute) ASSERT_TRUE(tickAt(minute));
    EXPECT_EQ(wowAt, (QList<int>{35, 40}));
    EXPECT_EQ(wow.requests().size(), 5);
    EXPECT_EQ(Wow().state().line, "Last upload accepted at 12:00");
}

struct RapidCase {
    const char* name;
    const char* rapidFire;  // nullptr: key absent
    const char* interval;
    bool rapid;
    const char* tail;  // what follows "&action=updateraw"
};

void PrintTo(const RapidCase& c, std::ostream* os) { *os << c.name; }

class RapidUpdates : public Services, public ::testing::WithParamInterface<RapidCase> {};

TEST_P(RapidUpdates, ExactRequest) {
    const RapidCase& c = GetParam();
    TestHttpServer rapidServer;
    ASSERT_TRUE(rapidServer.listen());
    Set(settings_keys::TInterval, c.interval);
    Set(settings_keys::RapidFireHost, Local(rapidServer));
    if (c.rapidFire) Set(settings_keys::RapidFire, c.rapidFire);
    EnablePwsweather();
    Start();
    relay->Lire();
    ASSERT_TRUE(relay->Envoi());
    ASSERT_TRUE(WaitForCount(*finished, 1));
    ASSERT_TRUE(WaitForCount(*pwsFinished, 1));
    const TestHttpServer& reached = c.rapid ? rapidServer : server;
    const TestHttpServer& untouched = c.rapid ? server : rapidServer;
    ASSERT_EQ(reached.requests().size(), 1);
    EXPECT_TRUE(untouched.requests().isEmpty());
    EXPECT_EQ(reached.requests().last().target, kTodaysRequest + c.tail);
    EXPECT_EQ(reached.requests().last().header("Host"), QByteArray::fromStdString(Local(reached)));
    // The other services keep their ordinary request.
    ASSERT_EQ(pws.requests().size(), 1);
    EXPECT_TRUE(pws.requests()[0].target.endsWith("&action=updateraw"));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, RapidUpdates,
    // rtfreq is the seconds between two due ticks, as they really come.
    ::testing::Values(RapidCase{"OnHalfMinute", "1", "0.5", true, "&realtime=1&rtfreq=28"},
                      RapidCase{"OnTenSeconds", "1", "0.16", true, "&realtime=1&rtfreq=8"},
                      RapidCase{"OnThreeSeconds", "1", "0.05", true, "&realtime=1&rtfreq=3"},
                      RapidCase{"OnZero", "1", "0", true, "&realtime=1&rtfreq=3"},
                      RapidCase{"OffHalfMinute", nullptr, "0.5", false, ""},
                      RapidCase{"ZeroHalfMinute", "0", "0.5", false, ""},
                      RapidCase{"OnButAMinute", "1", "1", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Tick by tick for a minute, as the one-second timer drives the relay: rapid updates every
// 3 s at the fastest, PWSweather once a minute, WOW at its own pace.
TEST_F(Services, RapidUpdatesAtTheirRealCadenceTheOthersAtTheirOwn) {
    TestHttpServer rapidServer;
    ASSERT_TRUE(rapidServer.listen());
    Set(settings_keys::TInterval, "0.05");
    Set(settings_keys::RapidFire, "1");
    Set(settings_keys::RapidFireHost, Local(rapidServer));
    EnablePwsweather();
    EnableWow();
    Start();
    relay->schedule().Reset();
    for (int second = 1; second <= 64; ++second) {
        clock.nowUtcSeconds += 1;
        WriteCurrdat(upload_test::Currdat(upload_test::kStationTime + second));
        relay->Tick();
        ASSERT_TRUE(upload_test::WaitUntil([this] {
            return !relay->primary().busy() && !Pws().busy() && !Wow().busy();
        }));
    }
    EXPECT_EQ(rapidServer.requests().size(), 21);  // seconds 3, 6, ... 63
    EXPECT_TRUE(server.requests().isEmpty());
    for (const auto& request : rapidServer.requests())
        EXPECT_TRUE(request.target.endsWith("&realtime=1&rtfreq=3")) << request.target.constData();
    EXPECT_EQ(pws.requests().size(), 2);  // seconds 3 and 63: once a minute
    EXPECT_EQ(wow.requests().size(), 1);
}

// PWSweather's own interval, when set, holds whatever the ticks do.
TEST_F(Services, PwsweatherKeepsItsOwnInterval) {
    EnablePwsweather();
    Set(settings_keys::PwsweatherInterval, "5");
    Start();
    for (int minute = 0; minute < 10; ++minute) {
        clock.nowUtcSeconds += 60;
        WriteCurrdat(upload_test::Currdat(upload_test::kStationTime + 60 * minute));
        DueTick();
        ASSERT_TRUE(upload_test::WaitUntil(
            [this] { return !relay->primary().busy() && !Pws().busy(); }));
    }
    EXPECT_EQ(server.requests().size(), 10);
    EXPECT_EQ(pws.requests().size(), 2);
}

}  // namespace

namespace {

TEST_F(Services, NoStationDataSendsNothingAnywhere) {
    EnablePwsweather();
    EnableWow();
    ASSERT_TRUE(QFile::remove(stationFolder.filePath("currdat.lst")));
    Start();
    QSignalSpy health(&*relay, &Relay::healthChanged);
    DueTick();
    relay->Envoi();  // a send by hand as well
    EXPECT_FALSE(relay->primary().busy());
    EXPECT_FALSE(Pws().busy());
    EXPECT_FALSE(Wow().busy());
    for (const TestHttpServer* s : {&server, &pws, &wow}) EXPECT_TRUE(s->requests().isEmpty());
    const QStringList lines = relay->healthLine().split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    for (const QString& line : lines)
        EXPECT_TRUE(line.contains(": Failing since 12:00: currdat.lst")) << line.toStdString();
    EXPECT_TRUE(relay->healthAlert());
    EXPECT_TRUE(notices.contains("Morvent: PWSweather uploads failing"));
    EXPECT_TRUE(notices.contains("Morvent: WOW uploads failing"));
}

}  // namespace

namespace {

TEST_F(Services, ADueSendMeetingARunningCycleWaitsForItsEnd) {
    EnablePwsweather();
    Answer silent;
    silent.neverAnswer = true;
    pws.queueAnswer(silent);  // then "Data Logged and posted"
    Start();
    QStringList statuses;
    upload_test::CollectStatuses(Pws(), statuses);
    DueTick();
    ASSERT_TRUE(WaitForCount(*finished, 1));
    ASSERT_TRUE(Pws().busy());
    WriteCurrdat(upload_test::Currdat(upload_test::kStationTime + 60, "71.6"));
    DueTick();
    EXPECT_TRUE(statuses.last().startsWith("Previous request still running at "))
        << statuses.last().toStdString();
    // The silent one ends by its time-out; the waiting send goes with the latest values and
    // takes the place of that one's retries.
    ASSERT_TRUE(WaitForCycles(2, 2, 0));
    ASSERT_EQ(pws.requests().size(), 2);
    EXPECT_TRUE(pws.requests()[1].target.contains("&tempf=71.6&"))
        << pws.requests()[1].target.constData();
    EXPECT_EQ(Pws().state().line, "Last upload accepted at 12:00");
}

TEST_F(Services, SendingByHandReachesEveryService) {
    EnablePwsweather();
    EnableWow();
    Start();
    relay->Lire();
    ASSERT_TRUE(relay->Envoi());
    ASSERT_TRUE(WaitForCycles(1, 1, 1));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(pws.requests().size(), 1);
    EXPECT_EQ(wow.requests().size(), 1);
    // WOW's interval holds for a send by hand too; the others go again.
    ASSERT_TRUE(relay->Envoi());
    ASSERT_TRUE(WaitForCycles(2, 2, 1));
    EXPECT_EQ(wow.requests().size(), 1);
    EXPECT_FALSE(Wow().busy());
}

}  // namespace

namespace {

// Each service keeps its own stale-data guard: an unchanged station time is held back only
// from the service that already accepted it.
// What each service sent and took is kept in the history store in the state folder: a restart neither sends an
// accepted observation again nor sends to WOW before its own interval.
TEST_F(Services, ARestartRemembersEachServicesLastSendAndAcceptance) {
    QTemporaryDir state;
    places.stateFolder = state.filePath("morvent").toStdString();
    EnablePwsweather();
    EnableWow();
    Start();
    DueTick();
    ASSERT_TRUE(WaitForCycles(1, 1, 1));
    const QStringList files =
        QDir(state.filePath("morvent")).entryList({QStringLiteral("*.db")}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(u' ').toStdString();
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(state.filePath("morvent")).constData(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    for (int restart = 0; restart < 2; ++restart) {
        relay.reset();
        clock.nowUtcSeconds += 60;
        Start();
        QStringList statuses;
        QObject::connect(&*relay, &Relay::status, &*relay,
                         [&statuses](const QString& text) { statuses << text; });
        DueTick();
        EXPECT_EQ(statuses.value(0), "No new station data since 10:40");
        EXPECT_FALSE(relay->primary().busy() || Pws().busy() || Wow().busy());
    }
    // The new reading: Weather Underground and PWSweather take it, WOW waits its 15 minutes.
    WriteCurrdat(upload_test::Currdat(upload_test::kStationTime + 60));
    relay.reset();
    Start();
    DueTick();
    ASSERT_TRUE(WaitForCycles(1, 1, 0));
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_EQ(pws.requests().size(), 2);
    EXPECT_EQ(wow.requests().size(), 1);
    clock.nowUtcSeconds += 15 * 60;
    WriteCurrdat(upload_test::Currdat(upload_test::kStationTime + 120));
    relay.reset();
    Start();
    DueTick();
    ASSERT_TRUE(WaitForCycles(1, 1, 1));
    EXPECT_EQ(wow.requests().size(), 2);
}

TEST_F(Services, EachServiceGuardsItsOwnLastAcceptedObservation) {
    EnablePwsweather();
    clock.nowUtcSeconds = upload_test::kStationTime - upload_test::kSeconds1900To1970 + 60;
    pws.setAnswer(With(503, "busy"));
    Start();
    QStringList wuStatuses, pwsStatuses;
    QObject::connect(&*relay, &Relay::status, &*relay,
                     [&wuStatuses](const QString& text) { wuStatuses << text; });
    upload_test::CollectStatuses(Pws(), pwsStatuses);
    DueTick();
    ASSERT_TRUE(WaitForCycles(1, 3, 0));
    // Same station time again: Weather Underground took it, PWSweather did not.
    pws.setAnswer(With(200, kPwsLogged));
    DueTick();
    ASSERT_TRUE(WaitForCycles(1, 4, 0));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(wuStatuses.last(), "No new station data since 10:40");
    EXPECT_EQ(pws.requests().size(), 4);
    EXPECT_EQ(Pws().state().line, "Last upload accepted at 12:00");
    // Now both have it: nothing goes.
    DueTick();
    EXPECT_FALSE(relay->primary().busy());
    EXPECT_FALSE(Pws().busy());
    EXPECT_EQ(pwsStatuses.last(), "No new station data since 10:40");
    EXPECT_EQ(pws.requests().size(), 4);
}

}  // namespace

namespace {

// AWEKAS and Windy against local servers answering with their words: each cycle's tries,
// its state line and the outcome of its last try.
class OwnWords : public Services {
  protected:
    ServiceCycle& StartWith(const settings_keys::Key& id, const settings_keys::Key& secret,
                            const settings_keys::Key& scheme, const settings_keys::Key& host,
                            int row) {
        Set(id, "station-1");
        Set(secret, "secret");
        Set(scheme, "http");
        Set(host, Local(other));
        Start();
        ServiceCycle& cycle = *relay->services()[row];
        cycle.setRetryDelay(std::chrono::milliseconds(20));
        cycle.request().setTimeout(std::chrono::milliseconds(300));
        QObject::connect(&cycle, &ServiceCycle::tryEnded, &cycle,
                         [this](const upload_outcome::Outcome& outcome) { tries << outcome; });
        return cycle;
    }
    ServiceCycle& Awekas() {
        return StartWith(settings_keys::AwekasID, settings_keys::AwekasPASSWORD,
                         settings_keys::AwekasScheme, settings_keys::AwekasHost, 4);
    }
    ServiceCycle& Windy() {
        return StartWith(settings_keys::WindyID, settings_keys::WindyPASSWORD,
                         settings_keys::WindyScheme, settings_keys::WindyHost, 3);
    }
    // Ticks once and waits until the cycle has no retry pending after count tries.
    bool Sent(ServiceCycle& cycle, int count) {
        DueTick();
        return upload_test::WaitUntil(
            [&] { return tries.size() >= count && !cycle.retryPending(); });
    }

    TestHttpServer other;
    QList<upload_outcome::Outcome> tries;
};

TEST_F(OwnWords, AwekasOkIsAnAcceptance) {
    ASSERT_TRUE(other.listen());
    other.setAnswer(With(200, "OK"));
    ServiceCycle& awekas = Awekas();
    ASSERT_TRUE(Sent(awekas, 1));
    EXPECT_EQ(other.requests().size(), 1);
    EXPECT_EQ(tries.last().kind, upload_outcome::Kind::Accepted);
    EXPECT_EQ(awekas.state().line, "Last upload accepted at 12:00");
    EXPECT_EQ(relay->healthLine().split(u'\n').last(), "AWEKAS: Last upload accepted at 12:00");
}

// Too soon for its five minutes: one try, none again before its next due tick.
TEST_F(OwnWords, AwekasTooSoonWaitsForItsNextTick) {
    ASSERT_TRUE(other.listen());
    other.setAnswer(With(429, "Too Many Requests"));
    ServiceCycle& awekas = Awekas();
    ASSERT_TRUE(Sent(awekas, 1));
    QTest::qWait(200);
    EXPECT_EQ(other.requests().size(), 1);
    EXPECT_TRUE(tries.last().tooSoon);
    EXPECT_EQ(awekas.state().line, "Failing since 12:00: HTTP 429");
}

// Words it never said are failing, not a refusal to mend the settings for.
TEST_F(OwnWords, AwekasUnknownWordsAreFailing) {
    ASSERT_TRUE(other.listen());
    other.setAnswer(With(200, "Fehler 12"));
    ServiceCycle& awekas = Awekas();
    ASSERT_TRUE(Sent(awekas, 1));
    QTest::qWait(200);
    EXPECT_EQ(other.requests().size(), 1);
    EXPECT_EQ(tries.last().kind, upload_outcome::Kind::Failing);
    EXPECT_EQ(awekas.state().line, "Failing since 12:00: HTTP 200");
}

// The first try times out after Windy took it; the retry hears that it is there already.
TEST_F(OwnWords, WindyAlreadyThereAfterATimeOutIsAnAcceptance) {
    ASSERT_TRUE(other.listen());
    Answer silent;
    silent.neverAnswer = true;
    other.queueAnswer(silent);
    other.setAnswer(With(409, "Observation already exists"));
    ServiceCycle& windy = Windy();
    ASSERT_TRUE(Sent(windy, 2));
    ASSERT_EQ(other.requests().size(), 2);
    EXPECT_EQ(other.requests()[1].target, other.requests()[0].target);
    EXPECT_EQ(tries.first().reason, "time-out");
    EXPECT_EQ(tries.last().kind, upload_outcome::Kind::Accepted);
    EXPECT_EQ(windy.state().line, "Last upload accepted at 12:00");
}

// A too-soon with its wait: kept with the outcome, and no try before the next due tick.
TEST_F(OwnWords, WindyTooSoonKeepsTheWaitItNames) {
    ASSERT_TRUE(other.listen());
    other.setAnswer(With(429, "{\"error\":\"Too many requests\",\"retry_after\":240}"));
    ServiceCycle& windy = Windy();
    ASSERT_TRUE(Sent(windy, 1));
    QTest::qWait(200);
    EXPECT_EQ(other.requests().size(), 1);
    ASSERT_TRUE(tries.last().tooSoon);
    ASSERT_TRUE(tries.last().retryAfter.has_value());
    EXPECT_EQ(tries.last().retryAfter->count(), 240);
    EXPECT_EQ(windy.state().line, "Failing since 12:00: HTTP 429");
}

}  // namespace
