// The stale-data guard in the relay: with Morvent/MaxAgeMinutes set, a due tick whose
// station time is too old by the clock, or has not moved since the last accepted upload,
// sends nothing and says so; the snapshot still reaches the displays. A real local server
// counts what is sent; the clock is fake.
#include <gtest/gtest.h>

#include "cycle/cycle_events.h"

#include "relay.h"
#include "relay_fixture.h"

using relay::Relay;
using upload_test::kSeconds1900To1970;
using upload_test::kStationTime;
using upload_test::WaitForCount;

namespace {

constexpr std::int64_t kStationUtc = kStationTime - kSeconds1900To1970;
const QString kTooOld = QStringLiteral("Station data too old at ");

class Guarded : public upload_test::RelayFixture {
  protected:
    void SetUp() override {
        RelayFixture::SetUp();
        CompleteSettings("0", "1");
    }
    // Builds the relay once the test has written its settings.
    Relay& Start() {
        relay.emplace(places, clock);
        EXPECT_TRUE(relay->LoadSettings().complete);
        relay->setRetryDelay(std::chrono::milliseconds(50));
        finished.emplace(&*relay, &Relay::tryEnded);
        snapshots.emplace(&*relay, &Relay::snapshotTaken);
        statuses.emplace(&*relay, &Relay::status);
        return *relay;
    }
    // One due tick; true when it started a cycle (and that cycle ended).
    bool DueTickSends() {
        const int before = finished->count();
        // Taken on both sides, so a second boundary cannot fool the match.
        momentBefore = cycle_events::StatusDateTime();
        relay->schedule().Reset();  // interval 0: the next tick is due
        relay->Tick();
        momentAfter = cycle_events::StatusDateTime();
        if (!relay->primary().busy()) return false;
        return WaitForCount(*finished, before + 1);
    }
    QString LastStatus() const {
        return statuses->isEmpty() ? QString() : statuses->last().at(0).toString();
    }
    // The last status is "Station data too old at " and the moment of the last tick.
    bool SaidTooOld() const {
        return LastStatus() == kTooOld + momentBefore || LastStatus() == kTooOld + momentAfter;
    }

    std::optional<Relay> relay;
    std::optional<QSignalSpy> finished;
    std::optional<QSignalSpy> snapshots;
    std::optional<QSignalSpy> statuses;
    QString momentBefore;
    QString momentAfter;
};

struct AgeCase {
    const char* name;
    const char* maxAge;  // nullptr: key absent
    std::int64_t ageSeconds;
    bool sends;
};

void PrintTo(const AgeCase& c, std::ostream* os) { *os << c.name; }

class StationAge : public Guarded, public ::testing::WithParamInterface<AgeCase> {};

TEST_P(StationAge, DecidesWhetherTheDueTickSends) {
    const AgeCase& c = GetParam();
    if (c.maxAge) Set(settings_keys::MaxAgeMinutes, c.maxAge);
    clock.nowUtcSeconds = kStationUtc + c.ageSeconds;
    Start();
    EXPECT_EQ(DueTickSends(), c.sends);
    // The displays are refreshed either way.
    EXPECT_EQ(snapshots->count(), 1);
    EXPECT_EQ(server.requests().size(), c.sends ? 1 : 0);
    if (c.sends) {
        EXPECT_TRUE(LastStatus().startsWith("Request OK at ")) << LastStatus().toStdString();
    } else {
        ASSERT_EQ(statuses->count(), 1);
        EXPECT_TRUE(SaidTooOld()) << LastStatus().toStdString();
        EXPECT_EQ(relay->healthLine(), "Nothing sent yet");
    }
}

constexpr std::int64_t kYears = 13LL * 365 * 86400;

INSTANTIATE_TEST_SUITE_P(Settings, StationAge,
                         ::testing::Values(AgeCase{"OffByDefault", nullptr, kYears, true},
                                           AgeCase{"ZeroIsOff", "0", kYears, true},
                                           AgeCase{"NotAWholeNumberIsOff", "ten", kYears, true},
                                           AgeCase{"FreshEnough", "30", 10 * 60, true},
                                           AgeCase{"AtTheLimit", "30", 30 * 60, true},
                                           AgeCase{"TooOld", "30", 31 * 60, false},
                                           AgeCase{"YearsOld", "1440", kYears, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The station stopped writing: a station time the service has taken is not sent again on
// due ticks, guard or no guard. The status says since when nothing new came; after three
// intervals the tip asks whether the station's program runs, with one notification; a send
// by hand still goes; a new reading goes again.
TEST_F(Guarded, AnUnchangedStationTimeIsSentOnlyOnce) {
    for (const char* maxAge : {"", "30"}) {
        Set(settings_keys::MaxAgeMinutes, maxAge);
        clock.nowUtcSeconds = kStationUtc + 60;
        const auto sent = server.requests().size();
        Start();
        QStringList notices;
        QObject::connect(&*relay, &Relay::notify, &*relay,
                         [&notices](const QString& title, const QString& message) {
                             notices << title + " | " + message;
                         });
        ASSERT_TRUE(DueTickSends());
        EXPECT_EQ(relay->healthLine(), "Last upload accepted at 12:00");
        for (int tick = 1; tick <= 4; ++tick) {
            EXPECT_FALSE(DueTickSends()) << maxAge;
            // 2010-05-10 10:40 by the station's clock.
            EXPECT_EQ(LastStatus(), "No new station data since 10:40") << maxAge;
            EXPECT_EQ(relay->primary().state().state, station_health::State::HeldBack);
            EXPECT_EQ(relay->healthAlert(), tick >= 3) << tick;
        }
        EXPECT_EQ(relay->healthLine(),
                  "Station data unchanged since 10:40: is the station's program running?");
        EXPECT_EQ(notices, QStringList{"Morvent: station data unchanged | Station data "
                                       "unchanged since 10:40: is the station's program "
                                       "running?"});
        EXPECT_EQ(server.requests().size() - sent, 1);
        // By hand it goes, the same observation again.
        ASSERT_TRUE(relay->Envoi());
        ASSERT_TRUE(WaitForCount(*finished, 2));
        EXPECT_EQ(server.requests().size() - sent, 2);
        // A new reading goes again on the next due tick.
        WriteCurrdat(upload_test::Currdat(kStationTime + 120));
        clock.nowUtcSeconds += 120;
        ASSERT_TRUE(DueTickSends());
        EXPECT_EQ(server.requests().size() - sent, 3);
        EXPECT_FALSE(relay->healthAlert());
        relay.reset();
        WriteCurrdat(upload_test::Currdat(kStationTime));
    }
}

TEST_F(Guarded, AFailedUploadDoesNotCountAsSent) {
    Set(settings_keys::MaxAgeMinutes, "30");
    clock.nowUtcSeconds = kStationUtc + 60;
    test_support::Answer refused;
    refused.status = 401;
    refused.body = "INVALIDPASSWORDID|Password or key and/or id are incorrect";
    server.queueAnswer(refused);
    Start();
    ASSERT_TRUE(DueTickSends());
    EXPECT_TRUE(relay->healthAlert());
    // Not accepted, so the same observation is still new to the service once the pause
    // after the refusal is over.
    clock.nowUtcSeconds += 2 * 60;
    ASSERT_TRUE(DueTickSends());
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_FALSE(relay->healthAlert());
}

TEST_F(Guarded, AManualSendIsNotHeldBack) {
    Set(settings_keys::MaxAgeMinutes, "30");
    clock.nowUtcSeconds = kStationUtc + kYears;
    Start();
    EXPECT_FALSE(DueTickSends());
    EXPECT_TRUE(SaidTooOld()) << LastStatus().toStdString();
    ASSERT_TRUE(relay->Envoi());
    ASSERT_TRUE(WaitForCount(*finished, 1));
    EXPECT_EQ(server.requests().size(), 1);
}

}  // namespace
