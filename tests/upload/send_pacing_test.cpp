// The pacing policy: its own interval on the monotonic clock, retries, and the pause after
// refusals, as tables.
#include <gtest/gtest.h>

#include "cycle/send_pacing.h"

namespace {

using send_pacing::Policy;
using upload_outcome::Kind;

constexpr std::int64_t kUtc = 1'800'000'000;

TEST(SendPacing, OwnIntervalOnTheMonotonicClock) {
    Policy policy;
    EXPECT_TRUE(policy.OwnIntervalPassed(0, kUtc)) << "every due tick without an own interval";
    policy.setOwnInterval(5.0);
    EXPECT_TRUE(policy.OwnIntervalPassed(1000, kUtc)) << "nothing sent yet";
    policy.Sent(1000);
    struct {
        std::int64_t monotonicMs;
        std::int64_t utc;
        bool passed;
    } const cases[] = {
        {1000 + 60'000, kUtc + 60, false},
        {1000 + 297'999, kUtc + 298, false},
        {1000 + 298'000, kUtc + 298, true},  // the due test's 2 s slack
        // The wall clock jumped: the monotonic one decides.
        {1000 + 60'000, kUtc + 86400 * 3, false},
        {1000 + 300'000, kUtc - 86400 * 3, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(policy.OwnIntervalPassed(c.monotonicMs, c.utc), c.passed)
            << c.monotonicMs << " " << c.utc;
}

TEST(SendPacing, FirstSendOfARunAsksTheEarlierRun) {
    Policy policy;
    policy.setOwnInterval(5.0);
    policy.setEarlierSend(kUtc - 120);
    EXPECT_FALSE(policy.OwnIntervalPassed(0, kUtc));
    EXPECT_TRUE(policy.OwnIntervalPassed(0, kUtc + 180));
    // The clock set back below the earlier send: it goes rather than wait for days.
    EXPECT_TRUE(policy.OwnIntervalPassed(0, kUtc - 86400));
}

TEST(SendPacing, RetriesOnlyForPassingFailures) {
    upload_outcome::Outcome o = upload_outcome::Make(Kind::Failing, "HTTP 503");
    o.retry = true;
    EXPECT_TRUE(send_pacing::MayRetry(o, false));
    EXPECT_TRUE(send_pacing::MayRetry(o, true));
    o.tooSoon = true;
    EXPECT_TRUE(send_pacing::MayRetry(o, false));
    EXPECT_FALSE(send_pacing::MayRetry(o, true)) << "a too soon that waits for its tick";
    o = upload_outcome::Make(Kind::Failing, "certificate or TLS error");
    EXPECT_FALSE(send_pacing::MayRetry(o, false));
    EXPECT_FALSE(send_pacing::MayRetry(upload_outcome::Make(Kind::Refused), false));
    EXPECT_FALSE(send_pacing::MayRetry(upload_outcome::Make(Kind::Accepted), false));
}

TEST(SendPacing, PausesDoubleUpToAnHour) {
    struct {
        double minutes;
        int refusals;
        std::int64_t seconds;
    } const cases[] = {
        {0.25, 0, 0},    {0.25, 1, 30},  {0.25, 2, 60},   {0.25, 3, 120},
        {0.25, 8, 3600}, {0.25, 60, 3600}, {10, 1, 1200}, {10, 2, 2400},
        {10, 3, 3600},   {0, 1, 1},      {9999, 1, 3600},
    };
    for (const auto& c : cases)
        EXPECT_EQ(send_pacing::PauseSeconds(c.minutes, c.refusals), c.seconds)
            << c.minutes << " min, " << c.refusals << " refusals";
}

TEST(SendPacing, RefusalPausesAcceptanceAndResumeEndIt) {
    Policy policy;
    policy.setBaseInterval(0.25);
    policy.Judged(Kind::Refused, 0);
    EXPECT_TRUE(policy.Paused(29'999));
    EXPECT_FALSE(policy.Paused(30'000));
    policy.Judged(Kind::Refused, 30'000);
    EXPECT_EQ(policy.PauseLeftMs(30'000), 60'000);
    // A passing failure leaves the pause and the count as they are.
    policy.Judged(Kind::Failing, 40'000);
    EXPECT_EQ(policy.refusalsInARow(), 2);
    // The user asked: tried at once, and a refusal then waits longer still.
    policy.Resume(false);
    EXPECT_FALSE(policy.Paused(40'000));
    policy.Judged(Kind::Refused, 40'000);
    EXPECT_EQ(policy.PauseLeftMs(40'000), 120'000);
    // New settings: the pauses start again from the interval.
    policy.Resume(true);
    policy.Judged(Kind::Refused, 50'000);
    EXPECT_EQ(policy.PauseLeftMs(50'000), 30'000);
    policy.Judged(Kind::Accepted, 60'000);
    EXPECT_FALSE(policy.Paused(60'000));
    EXPECT_EQ(policy.refusalsInARow(), 0);
}

// A service that names its wait is not sent to before it, even without an interval of its
// own; a wait of a day is cut to the longest pause.
TEST(SendPacing, AWaitTheServiceNamedHolds) {
    Policy policy;
    policy.AskedToWait(std::chrono::seconds(240), 1000);
    EXPECT_FALSE(policy.OwnIntervalPassed(1000 + 239'999, kUtc));
    EXPECT_TRUE(policy.OwnIntervalPassed(1000 + 240'000, kUtc));
    policy.AskedToWait(std::chrono::hours(24), 0);
    EXPECT_FALSE(policy.OwnIntervalPassed(3'599'999, kUtc));
    EXPECT_TRUE(policy.OwnIntervalPassed(3'600'000, kUtc));
}

TEST(SendPacing, CatchUpPause) {
    Policy policy;
    EXPECT_EQ(policy.CatchUpPause(false).count(), 0);
    EXPECT_EQ(policy.CatchUpPause(true).count(), 60'000);
    policy.setOwnInterval(5.0);
    EXPECT_EQ(policy.CatchUpPause(true).count(), 300'000);
}

}  // namespace
