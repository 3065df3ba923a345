// Clocks and station times that misbehave, through the real relay, a real store and a local
// server; only the clock is fake. A station time is taken once and never again, whatever came
// before it; one ahead of the clock is held; a refused login is asked less and less often; a
// run with the clock days off prunes nothing the station still needs.
#include <gtest/gtest.h>

#include <QUrlQuery>
#include <optional>

#include "relay.h"
#include "relay_fixture.h"

using relay::Relay;
using upload_test::kSeconds1900To1970;
using upload_test::kStationTime;
using upload_test::WaitUntil;
using upload_test::With;

namespace {

constexpr std::int64_t kStationUtc = kStationTime - kSeconds1900To1970;

class Times : public upload_test::RelayFixture {
  protected:
    void SetUp() override {
        RelayFixture::SetUp();
        places.stateFolder = state.filePath("morvent").toStdString();
        CompleteSettings("1", "1");
        server.setAnswer(With(200, "success\n"));
        clock.nowUtcSeconds = kStationUtc + 30;
    }
    Relay& Start() {
        relay.emplace(places, clock);
        EXPECT_TRUE(relay->LoadSettings().complete);
        relay->setRetryDelay(std::chrono::milliseconds(10));
        QObject::connect(&*relay, &Relay::status, &*relay,
                         [this](const QString& text) { statuses << text; });
        return *relay;
    }
    // The station writes the reading of that station time (seconds after the fixture's).
    void Station(std::int64_t offset) {
        WriteCurrdat(upload_test::Currdat(kStationTime + offset));
    }
    // A due tick, and whatever it started run to its end; the requests it made.
    int DueTick() {
        const int before = server.requests().size();
        relay->schedule().setCounter(1000000);
        relay->Tick();
        EXPECT_TRUE(WaitUntil([&] {
            return !relay->primary().busy() && !relay->retryPending() &&
                   relay->primary().catchUpLeft() == 0;
        }));
        return server.requests().size() - before;
    }
    QString LastDateUtc() const {
        const QByteArray target = server.requests().last().target;
        return QUrlQuery(QString::fromLatin1(target.mid(target.indexOf('?') + 1)))
            .queryItemValue(QStringLiteral("dateutc"), QUrl::FullyDecoded);
    }

    QTemporaryDir state;
    std::optional<Relay> relay;
    QStringList statuses;
};

// Station times in turn, each read at a due tick: what goes, and why not.
TEST_F(Times, EachStationTimeIsTakenOnceWhateverCameBefore) {
    Start();
    struct Step {
        const char* what;
        std::int64_t station;  // seconds after the fixture's station time
        int requests;
        const char* said;  // the start of the last status line
    };
    const Step steps[] = {
        {"a sane reading", 0, 1, "Request OK at "},
        {"a year ahead (a wrong year on the console)", 365 * 86400, 0,
         "Not sent at "},
        {"the first one again", 0, 0, "No new station data since "},
        {"an older one never taken", -60, 1, "Request OK at "},
        {"the first one once more", 0, 0, "No new station data since "},
        {"sane and new", 60, 1, "Request OK at "},
        {"ten minutes ahead", 60 + 600 + 30, 0, "Not sent at "},
    };
    for (const Step& step : steps) {
        Station(step.station);
        EXPECT_EQ(DueTick(), step.requests) << step.what;
        ASSERT_FALSE(statuses.isEmpty()) << step.what;
        EXPECT_TRUE(statuses.last().startsWith(QLatin1String(step.said)))
            << step.what << ": " << statuses.last().toStdString();
    }
    EXPECT_TRUE(statuses.last().endsWith("station time is ahead of this computer's clock"));
    // Said once while it lasts, not at every tick.
    const int said = statuses.size();
    EXPECT_EQ(DueTick(), 0);
    EXPECT_EQ(statuses.size(), said);
    // The times are sane again: it goes by itself.
    clock.nowUtcSeconds += 700;
    EXPECT_EQ(DueTick(), 1);
    // The reading ahead was never kept as the station's newest.
    EXPECT_FALSE(relay->store().Find(kStationUtc + 365 * 86400).has_value());
}

// A login refused at every 15 s tick is asked again after 30 s, 60 s, 120 s...: four tries
// in four minutes, not sixteen. The user's own send, and new settings, go at once.
TEST_F(Times, ARefusedLoginIsAskedLessAndLessOften) {
    Set(settings_keys::TInterval, "0.25");
    server.setAnswer(With(200, "INVALIDPASSWORDID|Password or key and/or id are incorrect\n"));
    Start();
    QList<std::int64_t> triedAt;
    for (std::int64_t second = 0; second <= 240; second += 15) {
        clock.nowUtcSeconds = kStationUtc + 30 + second;
        Station(second);
        if (DueTick() > 0) triedAt << second;
    }
    EXPECT_EQ(triedAt, (QList<std::int64_t>{0, 30, 90, 210}));
    EXPECT_TRUE(relay->healthLine().contains("; next try at ")) << relay->healthLine().toStdString();
    const int before = server.requests().size();
    EXPECT_TRUE(relay->Envoi());  // "Send now"
    EXPECT_TRUE(WaitUntil([&] { return !relay->primary().busy(); }));
    EXPECT_EQ(server.requests().size(), before + 1);
    // Mended settings: the next due tick goes, and then the readings the pause held back
    // (one a minute of station time; the refused ones wait for the user).
    server.setAnswer(With(200, "success\n"));
    Set(settings_keys::PASSWORD, "mended");
    relay->LoadServiceSettings();
    clock.nowUtcSeconds += 15;
    Station(255);
    const int first = server.requests().size();
    EXPECT_GE(DueTick(), 2);
    EXPECT_TRUE(server.requests()[first].target.contains("dateutc=2010-05-10%2010%3A44%3A15"))
        << server.requests()[first].target.constData();
    for (int i = first + 1; i < server.requests().size(); ++i)
        for (const char* refused : {"10%3A40%3A00", "10%3A40%3A30", "10%3A41%3A30", "10%3A43%3A30"})
            EXPECT_FALSE(server.requests()[i].target.contains(refused)) << refused;
    EXPECT_FALSE(relay->healthAlert());
}

// One run with the clock ten days ahead, then set right: the history the station needs is
// still there, and an outage after it is caught up.
TEST_F(Times, AClockDaysAheadForOneRunPrunesNothingTheStationNeeds) {
    Set(settings_keys::HistoryDays, "7");
    Start();
    for (int minute = 0; minute < 3; ++minute) {
        clock.nowUtcSeconds = kStationUtc + minute * 60 + 30;
        Station(minute * 60);
        EXPECT_EQ(DueTick(), 1);
    }
    relay.reset();
    clock.JumpWall(10 * 86400);
    Start();  // a run with the clock ten days ahead: it prunes at its first reading
    Station(3 * 60);
    EXPECT_EQ(DueTick(), 1);
    relay.reset();
    clock.JumpWall(-10 * 86400);
    clock.nowUtcSeconds = kStationUtc + 4 * 60 + 30;
    for (int minute = 0; minute <= 3; ++minute)
        EXPECT_TRUE(Start().store().Find(kStationUtc + minute * 60).has_value()) << minute;
    // An outage, then the service back: what it missed goes.
    server.setAnswer(With(503, "down\n"));
    Station(4 * 60);
    EXPECT_EQ(DueTick(), 3);
    server.setAnswer(With(200, "success\n"));
    clock.nowUtcSeconds += 60;
    Station(5 * 60);
    const int before = server.requests().size();
    DueTick();
    EXPECT_EQ(server.requests().size() - before, 2) << "the live one and the missed one";
}


// The state a service was left in is its state after a restart: a refusal the store records
// is still a refusal, with the time of that try.
TEST_F(Times, ARefusalRecordedBeforeARestartIsStillOneAfterIt) {
    server.setAnswer(With(401, "INVALIDPASSWORDID|Password or key and/or id are incorrect\n"));
    Start();
    EXPECT_EQ(DueTick(), 1);
    relay.reset();
    const station_health::ServiceState restored = Start().states().front();
    EXPECT_EQ(restored.state, station_health::State::Refused);
    EXPECT_EQ(restored.line.toStdString(),
              "Refused at 12:40: INVALIDPASSWORDID|Password or key and/or id are incorrect");
    EXPECT_TRUE(relay->healthAlert());
    // A service never tried has nothing to restore.
    EXPECT_EQ(relay->states()[1].state, station_health::State::Off);
}


// A humidity no station measures goes to no service, and is said once while it lasts.
TEST_F(Times, AnImpossibleValueIsLeftOutAndSaidOnce) {
    Start();
    QStringList said;
    QObject::connect(&*relay, &Relay::valueLeftOut, &*relay,
                     [&said](const QString& why) { said << why; });
    for (int minute = 0; minute < 2; ++minute) {
        std::string text = upload_test::Currdat(kStationTime + minute * 60);
        text.replace(text.find("percent=\"81\""), 12, "percent=\"150\"");
        WriteCurrdat(text);
        clock.nowUtcSeconds = kStationUtc + minute * 60 + 30;
        EXPECT_EQ(DueTick(), 1);
        EXPECT_FALSE(server.requests().last().target.contains("humidity=")) << minute;
        EXPECT_TRUE(server.requests().last().target.contains("tempf=70.7")) << minute;
    }
    ASSERT_EQ(said.size(), 1) << said.join('|').toStdString();
    EXPECT_TRUE(said[0].contains("outdoor_humidity")) << said[0].toStdString();
}


// Answers at random (a fixed seed): every try the history records has the outcome the
// service gave it, live, retried or caught up.
TEST_F(Times, EveryRecordedTryHasTheOutcomeTheServiceGave) {
    struct Kind {
        test_support::Answer answer;
        observation_store::Result result;
    };
    const Kind kinds[] = {
        {With(200, "success\n"), observation_store::Result::Accepted},
        {With(200, "INVALIDPASSWORDID|Password or key and/or id are incorrect\n"),
         observation_store::Result::Refused},
        {With(503, "busy\n"), observation_store::Result::Failing},
        {With(401, "unauthorized\n"), observation_store::Result::Refused},
    };
    std::vector<observation_store::Result> given;
    unsigned seed = 20270101;
    for (int i = 0; i < 300; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Mostly acceptances, so that there is a catch-up to run.
        const unsigned pick = (seed >> 16) % 8;
        const Kind& kind = kinds[pick < 5 ? 0 : pick - 4];
        server.queueAnswer(kind.answer);
        given.push_back(kind.result);
    }
    Start();
    for (int minute = 0; minute < 60 && server.requests().size() < 250; ++minute) {
        clock.nowUtcSeconds = kStationUtc + minute * 600 + 30;
        Station(minute * 600);
        DueTick();
    }
    const std::vector<observation_store::Attempt> history = relay->store().History(0, "WU");
    ASSERT_EQ(history.size(), static_cast<std::size_t>(server.requests().size()));
    ASSERT_GT(history.size(), 40u);
    int caughtUp = 0;
    for (std::size_t i = 0; i < history.size(); ++i) {
        EXPECT_EQ(history[i].result, given[i]) << "try " << i << ": " << history[i].outcome;
        caughtUp += history[i].catchUp ? 1 : 0;
    }
    EXPECT_GT(caughtUp, 0);
}

}  // namespace
