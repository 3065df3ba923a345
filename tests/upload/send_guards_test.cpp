// The guards of a send as a table: the service's state, the snapshot and the time in, the
// decision and its reason out.
#include <gtest/gtest.h>

#include "cycle/send_guards.h"

namespace {

using send_guards::Decide;
using send_guards::Reason;
using send_guards::Send;
using send_guards::Situation;

constexpr std::int64_t kNow = 1'800'000'000;

Situation Fresh() {
    Situation s;
    s.enabled = true;
    s.stationSeconds = kNow - 60;
    s.nowUtcSeconds = kNow;
    return s;
}

struct Case {
    const char* what;
    void (*change)(Situation&);
    Reason due, byHand, once, retry;
};

const Case kCases[] = {
    {"a fresh observation goes", [](Situation&) {}, Reason::None, Reason::None, Reason::None, Reason::None},
    {"off", [](Situation& s) { s.enabled = false; }, Reason::Off, Reason::Off, Reason::Off, Reason::Off},
    {"busy", [](Situation& s) { s.busy = true; }, Reason::Busy, Reason::Busy, Reason::Busy, Reason::Busy},
    {"no station data", [](Situation& s) { s.noStationData = "currdat.lst not found"; },
     Reason::NoStationData, Reason::NoStationData, Reason::NoStationData, Reason::NoStationData},
    {"settings refused before anything about the data",
     [](Situation& s) {
         s.settingsProblem = "WOW/UploadHost: a host only";
         s.taken = true;
     },
     Reason::SettingsRefused, Reason::SettingsRefused, Reason::SettingsRefused, Reason::SettingsRefused},
    {"station time a year ahead", [](Situation& s) { s.stationSeconds = kNow + 365 * 86400; },
     Reason::StationAhead, Reason::StationAhead, Reason::StationAhead, Reason::StationAhead},
    {"station time six minutes ahead", [](Situation& s) { s.stationSeconds = kNow + 360; },
     Reason::StationAhead, Reason::StationAhead, Reason::StationAhead, Reason::StationAhead},
    {"station time four minutes ahead is a clock a little off",
     [](Situation& s) { s.stationSeconds = kNow + 240; }, Reason::None, Reason::None, Reason::None, Reason::None},
    {"already taken: by hand it goes again", [](Situation& s) { s.taken = true; },
     Reason::AlreadyTaken, Reason::None, Reason::AlreadyTaken, Reason::None},
    {"older than MaxAgeMinutes",
     [](Situation& s) {
         s.maxAgeMinutes = 10;
         s.stationSeconds = kNow - 11 * 60;
     },
     Reason::StationDataTooOld, Reason::None, Reason::StationDataTooOld, Reason::None},
    {"within MaxAgeMinutes",
     [](Situation& s) {
         s.maxAgeMinutes = 10;
         s.stationSeconds = kNow - 9 * 60;
     },
     Reason::None, Reason::None, Reason::None, Reason::None},
    {"older than the service allows, guard off",
     [](Situation& s) {
         s.serviceMaxAgeSeconds = 600;
         s.stationSeconds = kNow - 601;
     },
     Reason::StationDataTooOld, Reason::None, Reason::StationDataTooOld, Reason::None},
    {"an unreadable station time is not fresh",
     [](Situation& s) {
         s.maxAgeMinutes = 10;
         s.stationSeconds.reset();
     },
     Reason::StationDataTooOld, Reason::None, Reason::StationDataTooOld, Reason::None},
    {"own interval not passed", [](Situation& s) { s.ownIntervalPassed = false; },
     Reason::OwnInterval, Reason::OwnInterval, Reason::OwnInterval, Reason::None},
    {"paused after a refusal: only due ticks wait", [](Situation& s) { s.paused = true; },
     Reason::PausedAfterRefusal, Reason::None, Reason::None, Reason::None},
    {"taken wins over the pause",
     [](Situation& s) {
         s.taken = true;
         s.paused = true;
     },
     Reason::AlreadyTaken, Reason::None, Reason::AlreadyTaken, Reason::None},
};

TEST(SendGuards, EachReasonInItsOrder) {
    for (const Case& c : kCases) {
        Situation s = Fresh();
        c.change(s);
        EXPECT_EQ(Decide(s, Send::Due), c.due) << c.what;
        EXPECT_EQ(Decide(s, Send::ByHand), c.byHand) << c.what;
        EXPECT_EQ(Decide(s, Send::Once), c.once) << c.what;
        EXPECT_EQ(Decide(s, Send::Retry), c.retry) << c.what;
    }
}

TEST(SendGuards, StationAheadMargin) {
    EXPECT_FALSE(send_guards::StationAhead(std::nullopt, kNow));
    EXPECT_FALSE(send_guards::StationAhead(kNow + send_guards::kAheadMarginSeconds, kNow));
    EXPECT_TRUE(send_guards::StationAhead(kNow + send_guards::kAheadMarginSeconds + 1, kNow));
    EXPECT_FALSE(send_guards::StationAhead(kNow - 86400 * 30, kNow));
}

}  // namespace
