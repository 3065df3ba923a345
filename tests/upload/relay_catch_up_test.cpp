// The catch-up against real local servers that fail for a while and then accept, with a
// real history store: which station times arrive (each missed one once, oldest first, none
// twice), across a restart, thinned to the interval, never the rapid form, WOW at its own
// pace, and the live send before the missed ones. Only the clock is fake.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <QUrlQuery>
#include <optional>

#include "cycle/service_cycle.h"
#include "relay.h"
#include "relay_fixture.h"

using relay::Relay;
using service_cycle::ServiceCycle;
using test_support::Answer;
using upload_test::With;
using upload_test::kSeconds1900To1970;
using upload_test::kStationTime;
using upload_test::WaitUntil;

namespace {

const Answer kSuccess = With(200, "success\n");
const Answer kDown = With(503, "down for maintenance\n");

// dateutc of the observation minute minutes after the fixture's station time.
QString DateUtc(int minute) {
    const QDateTime at = QDateTime::fromSecsSinceEpoch(kStationTime - kSeconds1900To1970 +
                                                       minute * 60, QTimeZone::utc());
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

class CatchUp : public upload_test::RelayFixture {
  protected:
    void SetUp() override {
        RelayFixture::SetUp();
        places.stateFolder = state.filePath("morvent").toStdString();
        CompleteSettings("1", "1");
        server.setAnswer(kSuccess);
        clock.nowUtcSeconds = kStationTime - kSeconds1900To1970;
    }
    Relay& Start() {
        relay.emplace(places, clock);
        EXPECT_TRUE(relay->LoadSettings().complete);
        relay->setRetryDelay(std::chrono::milliseconds(10));
        QObject::connect(&*relay, &Relay::status, &*relay,
                         [this](const QString& text) { statuses << text; });
        return *relay;
    }
    // The station writes the observation of that minute and a due tick sends it.
    void Observe(int minute, const char* tempF = "70.7") {
        WriteCurrdat(upload_test::Currdat(kStationTime + minute * 60, tempF));
        clock.nowUtcSeconds = kStationTime - kSeconds1900To1970 + minute * 60 + 5;
        const int before = server.requests().size();
        DueTick();
        ASSERT_TRUE(WaitUntil([&] {
            return server.requests().size() > before && !relay->primary().busy() &&
                   !relay->retryPending();
        }));
    }
    void DueTick() {
        relay->schedule().setCounter(1000000);  // due at any interval
        relay->Tick();
    }
    bool CaughtUp(const ServiceCycle& cycle) {
        return WaitUntil([&] { return cycle.catchUpLeft() == 0 && !cycle.busy(); });
    }
    // The dateutc of each request the server answered with success, in order.
    QStringList Accepted(const test_support::TestHttpServer& from, int skip = 0) const {
        QStringList dates;
        const auto& requests = from.requests();
        for (int i = skip; i < requests.size(); ++i) {
            const QByteArray target = requests[i].target;
            dates << QUrlQuery(QString::fromLatin1(target.mid(target.indexOf('?') + 1)))
                         .queryItemValue(QStringLiteral("dateutc"), QUrl::FullyDecoded);
        }
        return dates;
    }

    QTemporaryDir state;
    std::optional<Relay> relay;
    QStringList statuses;
};

TEST_F(CatchUp, AfterAnOutageEachMissedObservationGoesOnceOldestFirst) {
    Start();
    server.setAnswer(kDown);
    for (int minute = 0; minute < 4; ++minute) Observe(minute);
    EXPECT_EQ(server.requests().size(), 4 * 3);  // each tried three times
    const int duringOutage = server.requests().size();
    server.setAnswer(kSuccess);
    Observe(4);
    ASSERT_TRUE(CaughtUp(relay->primary()));
    // The live one first, then the four missed, each once.
    EXPECT_EQ(Accepted(server, duringOutage),
              (QStringList{DateUtc(4), DateUtc(0), DateUtc(1), DateUtc(2), DateUtc(3)}));
    EXPECT_TRUE(statuses.contains("catch-up started: 4 observations missed")) << statuses.join('\n').toStdString();
    EXPECT_TRUE(statuses.contains("catching up: 1 observations left"));
    EXPECT_EQ(statuses.last(), "catch-up ended: 4 sent, 0 left");
    // Nothing is sent again: the next one goes alone.
    const int caughtUp = server.requests().size();
    Observe(5);
    ASSERT_TRUE(CaughtUp(relay->primary()));
    EXPECT_EQ(Accepted(server, caughtUp), QStringList{DateUtc(5)});
    // The history holds each try, the missed ones marked.
    const auto history = relay->store().History(0, "WU");
    ASSERT_EQ(history.size(), static_cast<std::size_t>(server.requests().size()));
    int caught = 0;
    for (const auto& attempt : history) caught += attempt.catchUp ? 1 : 0;
    EXPECT_EQ(caught, 4);
}

// A refusal in the middle of a catch-up stops it: what is left waits for the settings to
// be mended, and then goes; the refused one waits for the user.
TEST_F(CatchUp, ARefusalStopsTheCatchUpAndHoldsTheRest) {
    Start();
    server.setAnswer(kDown);
    for (int minute = 0; minute < 4; ++minute) Observe(minute);
    const int duringOutage = server.requests().size();
    // The live one and the first missed one taken, the second refused.
    server.queueAnswer(kSuccess);
    server.queueAnswer(kSuccess);
    server.queueAnswer(With(200, "INVALIDPASSWORDID|Password or key and/or id are incorrect\n"));
    server.setAnswer(kSuccess);
    Observe(4);
    ASSERT_TRUE(CaughtUp(relay->primary()));
    EXPECT_EQ(Accepted(server, duringOutage), (QStringList{DateUtc(4), DateUtc(0), DateUtc(1)}));
    EXPECT_EQ(statuses.last(), "catch-up ended: 1 sent, 2 left") << statuses.join('\n').toStdString();
    // Mended: the next acceptance sends the rest, not the refused one.
    Set(settings_keys::PASSWORD, "mended");
    relay->LoadServiceSettings();
    const int mended = server.requests().size();
    Observe(5);
    ASSERT_TRUE(CaughtUp(relay->primary()));
    EXPECT_EQ(Accepted(server, mended), (QStringList{DateUtc(5), DateUtc(2), DateUtc(3)}));
}

TEST_F(CatchUp, ARestartSendsWhatWasStoredAndNotDelivered) {
    Start();
    server.setAnswer(kDown);
    Observe(0);
    Observe(1);
    relay.reset();  // the station software meanwhile writes minute 2 over them
    server.setAnswer(kSuccess);
    const int before = server.requests().size();
    Start();
    Observe(2);
    ASSERT_TRUE(CaughtUp(relay->primary()));
    EXPECT_EQ(Accepted(server, before), (QStringList{DateUtc(2), DateUtc(0), DateUtc(1)}));
    // Once more: nothing new, nothing sent again.
    relay.reset();
    Start();
    const int after = server.requests().size();
    DueTick();
    ASSERT_TRUE(CaughtUp(relay->primary()));
    EXPECT_EQ(server.requests().size(), after);
    EXPECT_TRUE(statuses.contains("No new station data since 10:42"));
}

// Where a look found nothing missed is kept in the store, and a run (or the next one, after
// a restart) looks only from there. A station whose clock is set back behind that mark has
// what it misses then caught up all the same.
class ClockSetBack : public CatchUp, public ::testing::WithParamInterface<bool> {};

TEST_P(ClockSetBack, WhatTheStationMissesBehindTheLastLookIsCaughtUp) {
    const bool restart = GetParam();
    Start();
    Observe(10);
    ASSERT_TRUE(CaughtUp(relay->primary()));
    relay->store().Flush();
    EXPECT_EQ(relay->store().Remember("WU").lookedBelowStationSeconds,
              kStationTime - kSeconds1900To1970 + 10 * 60);
    if (restart) {
        relay.reset();
        Start();
    }
    server.setAnswer(kDown);
    Observe(2);
    server.setAnswer(kSuccess);
    const int before = server.requests().size();
    Observe(3);
    ASSERT_TRUE(CaughtUp(relay->primary()));
    EXPECT_EQ(Accepted(server, before), (QStringList{DateUtc(3), DateUtc(2)}));
}

INSTANTIATE_TEST_SUITE_P(Runs, ClockSetBack, ::testing::Values(false, true), [](const auto& info) {
    return info.param ? "AfterARestart" : "InOneRun";
});

// Observations that are not caught up: one the service refused (that waits for the user),
// and any with CatchUpHours 0.
struct NotCaughtUpCase {
    const char* name;
    const char* catchUpHours;  // "" for the default
    Answer first;              // the answer to the first observation's tries
};

class NotCaughtUp : public CatchUp, public ::testing::WithParamInterface<NotCaughtUpCase> {};

TEST_P(NotCaughtUp, OnlyTheLiveOneGoes) {
    if (*GetParam().catchUpHours) Set(settings_keys::CatchUpHours, GetParam().catchUpHours);
    Start();
    server.setAnswer(GetParam().first);
    Observe(0);
    server.setAnswer(kSuccess);
    // The user mends the password: the refused service is asked again at once.
    Set(settings_keys::PASSWORD, "mended");
    relay->LoadServiceSettings();
    const int before = server.requests().size();
    Observe(1);
    ASSERT_TRUE(CaughtUp(relay->primary()));
    EXPECT_EQ(Accepted(server, before), QStringList{DateUtc(1)});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotCaughtUp,
    ::testing::Values(
        NotCaughtUpCase{"ARefusal", "",
                        With(200, "INVALIDPASSWORDID|Password or key and/or id are incorrect\n")},
        NotCaughtUpCase{"CatchUpHoursZero", "0", kDown}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CatchUp, RapidSamplesAreNeverCaughtUpAndTheRestIsThinnedToTheInterval) {
    // Rapid updates: live only.
    Set(settings_keys::TInterval, "0.1");
    Set(settings_keys::RapidFire, "1");
    Set(settings_keys::RapidFireHost, "127.0.0.1:" + std::to_string(server.port()));
    Start();
    server.setAnswer(kDown);
    Observe(0);
    server.setAnswer(kSuccess);
    int before = server.requests().size();
    Observe(1);
    ASSERT_TRUE(CaughtUp(relay->primary()));
    EXPECT_EQ(Accepted(server, before), QStringList{DateUtc(1)});

    // The ordinary form at a five-minute interval: one per five minutes of station time.
    relay.reset();
    Set(settings_keys::RapidFire, "0");
    Set(settings_keys::TInterval, "5");
    Start();
    server.setAnswer(kDown);
    for (int minute = 10; minute <= 20; ++minute) Observe(minute);
    server.setAnswer(kSuccess);
    before = server.requests().size();
    Observe(26);
    ASSERT_TRUE(CaughtUp(relay->primary()));
    EXPECT_EQ(Accepted(server, before),
              (QStringList{DateUtc(26), DateUtc(0), DateUtc(10), DateUtc(15), DateUtc(20)}));
}

TEST_F(CatchUp, ASendByHandGoesBeforeTheMissedOnes) {
    Start();
    server.setAnswer(kDown);
    for (int minute = 0; minute < 3; ++minute) Observe(minute);
    server.setAnswer(kSuccess);
    const int before = server.requests().size();
    Observe(3);
    // At once, while the first missed one is under way.
    relay->Lire();
    ASSERT_TRUE(relay->Envoi());
    ASSERT_TRUE(CaughtUp(relay->primary()));
    const QStringList dates = Accepted(server, before);
    // Minute 3 twice (live, then by hand); every missed one still arrives, oldest first.
    ASSERT_GE(dates.size(), 5) << dates.join(' ').toStdString();
    EXPECT_EQ(dates.count(DateUtc(3)), 2);
    QStringList missed = dates;
    missed.removeAll(DateUtc(3));
    EXPECT_EQ(missed, (QStringList{DateUtc(0), DateUtc(1), DateUtc(2)}));
}

TEST_F(CatchUp, WowTakesTheMissedOnesAtItsOwnPace) {
    test_support::TestHttpServer wow;
    ASSERT_TRUE(wow.listen());
    Set(settings_keys::WowSiteId, "wow-site");
    Set(settings_keys::WowAuthenticationKey, "123456");
    Set(settings_keys::WowScheme, "http");
    Set(settings_keys::WowHost, "127.0.0.1:" + std::to_string(wow.port()));
    Set(settings_keys::WowInterval, "5");
    Start();
    ServiceCycle& cycle = *relay->services()[2];
    cycle.setRetryDelay(std::chrono::milliseconds(10));
    constexpr int kPaceMs = 300;
    cycle.setCatchUpPace(std::chrono::milliseconds(kPaceMs));
    wow.setAnswer(With(500, "{}"));
    for (int minute = 0; minute <= 10; minute += 5) {
        Observe(minute);
        ASSERT_TRUE(WaitUntil([&] { return !cycle.busy() && !cycle.retryPending(); }));
    }
    wow.setAnswer(With(200, "{}"));
    const int before = wow.requests().size();
    QElapsedTimer running;
    running.start();
    QList<qint64> arrivedMs;
    QObject::connect(&wow, &test_support::TestHttpServer::requestReceived, &wow,
                     [&] { arrivedMs << running.elapsed(); });
    Observe(15);
    ASSERT_TRUE(CaughtUp(cycle));
    EXPECT_EQ(Accepted(wow, before),
              (QStringList{DateUtc(15), DateUtc(0), DateUtc(5), DateUtc(10)}));
    // Never two in one pace: each missed one waits the pace after the one before.
    ASSERT_EQ(arrivedMs.size(), 4);
    for (int i = 1; i < arrivedMs.size(); ++i)
        EXPECT_GE(arrivedMs[i] - arrivedMs[i - 1], kPaceMs - 20) << i;
}

TEST_F(CatchUp, NoPasswordOrRequestIsStored) {
    Start();
    server.setAnswer(kDown);
    Observe(0);
    server.setAnswer(kSuccess);
    Observe(1);
    ASSERT_TRUE(CaughtUp(relay->primary()));
    relay.reset();
    QByteArray bytes;
    for (const QString& name : QDir(state.filePath("morvent")).entryList(QDir::Files)) {
        QFile file(state.filePath("morvent/" + name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        bytes += file.readAll();
    }
    ASSERT_TRUE(bytes.contains("70.7"));  // the values are there
    for (const char* secret : {"p&ss w", "p%26ss", "PASSWORD=", "KTEST1"})
        EXPECT_FALSE(bytes.contains(secret)) << secret;
}

// A live try goes into the file at the next turn of the event loop, or, when the next send
// comes first, once that one's request is out: before its answer, as a reader of the file
// (the history window of another run, the status page) sees it.
TEST_F(CatchUp, ATryIsInTheFileAtTheNextTurnOrOnceTheNextRequestIsOut) {
    Start();
    const auto triesInTheFile = [this] {
        observation_store::Store look(relay->store().path(), true);
        return look.History(0, "WU").size();
    };
    Observe(0);
    EXPECT_EQ(triesInTheFile(), 1u);
    ServiceCycle& cycle = relay->primary();
    for (int minute = 1; minute <= 3; ++minute) {
        // Back from the try's end, no turn of the loop after it: the next send at once.
        QEventLoop loop;
        QObject::connect(&cycle, &ServiceCycle::tryEnded, &loop, &QEventLoop::quit);
        WriteCurrdat(upload_test::Currdat(kStationTime + minute * 60, "70.7"));
        clock.nowUtcSeconds = kStationTime - kSeconds1900To1970 + minute * 60 + 5;
        bool sent = false;
        relay->Lire([&] {
            sent = cycle.SendNow() == send_guards::Reason::None;
            EXPECT_EQ(triesInTheFile(), static_cast<std::size_t>(minute)) << minute;
        });
        ASSERT_TRUE(sent);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    ASSERT_TRUE(WaitUntil([&] { return triesInTheFile() == 4u; }));
    EXPECT_EQ(server.requests().size(), 4);
}

// A try written after its end meets the file locked by another program: told at once, as
// when the file could not be opened, and kept in memory until the next write goes through.
TEST_F(CatchUp, ATryThatFindsTheFileLockedIsToldAndWaitsUntilItIsFree) {
    Start();
    QStringList warnings;
    QObject::connect(&*relay, &Relay::storeWarning, &*relay,
                     [&warnings](const QString& text) { warnings << text; });
    const auto triesInTheFile = [this] {
        observation_store::Store look(relay->store().path(), true);
        return look.History(0, "WU").size();
    };
    Observe(0);
    ASSERT_TRUE(WaitUntil([&] { return triesInTheFile() == 1u; }));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(relay->store().path().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    Observe(1);
    ASSERT_TRUE(WaitUntil([&] { return !warnings.isEmpty(); }));
    EXPECT_TRUE(warnings[0].startsWith("History not kept: ")) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains("locked by another program")) << warnings[0].toStdString();
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    Observe(2);
    ASSERT_TRUE(WaitUntil([&] { return triesInTheFile() == 3u; }));
    EXPECT_EQ(server.requests().size(), 3);
    EXPECT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
}

TEST_F(CatchUp, AStoreThatCannotBeWrittenIsToldOnceAndTheSendsGoOn) {
    // A file where the state folder should be: nothing can be made there.
    ASSERT_TRUE(upload_test::WriteWhole(state.filePath("morvent"), "in the way"));
    relay.emplace(places, clock);
    QStringList warnings;
    QObject::connect(&*relay, &Relay::storeWarning, &*relay,
                     [&warnings](const QString& text) { warnings << text; });
    ASSERT_TRUE(relay->LoadSettings().complete);
    Observe(0);
    Observe(1);
    EXPECT_EQ(server.requests().size(), 2);
    ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
    EXPECT_TRUE(warnings[0].startsWith("History not kept: ")) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].endsWith("uploads go on, without catching up"));
    // Writable again: the next observation is kept.
    ASSERT_TRUE(QFile::remove(state.filePath("morvent")));
    Observe(2);
    EXPECT_TRUE(relay->store().usable()) << relay->store().problem();
    EXPECT_TRUE(relay->store().Find(kStationTime - kSeconds1900To1970 + 120));
}

}  // namespace
