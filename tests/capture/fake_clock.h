// A clock the test sets: each pair of readings (UTC, local) is handed out in turn, the
// last one repeating, so a test can make the clock move between two offset readings.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "clock.h"

namespace capture_test {

class FakeClock : public Module1::Clock {
  public:
    using Reading = std::pair<Module1::TimeOfDay, Module1::TimeOfDay>;  // UTC, local

    FakeClock(Module1::TimeOfDay utc, Module1::TimeOfDay local) : readings_{{utc, local}} {}
    explicit FakeClock(std::vector<Reading> readings) : readings_(std::move(readings)) {}

    Module1::TimeOfDay UtcTimeOfDay() override { return At(utcCalls_++).first; }
    Module1::TimeOfDay LocalTimeOfDay() override { return At(localCalls_++).second; }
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
