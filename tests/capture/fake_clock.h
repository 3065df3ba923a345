// A clock the test sets: each pair of readings (UTC, local) is handed out in turn, the
// last one repeating, so a test can make the clock move between two offset readings.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "clock.h"

namespace capture_test {

class FakeClock : public wall_clock::Clock {
  public:
    using Reading = std::pair<wall_clock::TimeOfDay, wall_clock::TimeOfDay>;  // UTC, local

    FakeClock(wall_clock::TimeOfDay utc, wall_clock::TimeOfDay local) : readings_{{utc, local}} {}
    explicit FakeClock(std::vector<Reading> readings) : readings_(std::move(readings)) {}

    wall_clock::TimeOfDay UtcTimeOfDay() override { return At(utcCalls_++).first; }
    wall_clock::TimeOfDay LocalTimeOfDay() override { return At(localCalls_++).second; }
    std::int64_t NowUtcSeconds() override { return nowUtcSeconds; }

    int utcCalls() const { return static_cast<int>(utcCalls_); }
    int localCalls() const { return static_cast<int>(localCalls_); }

    std::int64_t nowUtcSeconds = 1273488000;

  private:
    const Reading& At(std::size_t i) const {
        return readings_[i < readings_.size() ? i : readings_.size() - 1];
    }

    std::vector<Reading> readings_;
    std::size_t utcCalls_ = 0;
    std::size_t localCalls_ = 0;
};

}  // namespace capture_test
