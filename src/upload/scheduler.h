// The send scheduler's counting and due test, as plain values tests drive tick by tick.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace scheduler {

// Largest interval accepted, in minutes.
inline constexpr double kMaxIntervalMinutes = 9999;
// Counter value set when the window loads (the preset for 60 minutes).
inline constexpr std::int32_t kStartCounter = 3594;

inline constexpr std::uint32_t kHeartbeatDark = 0x400000;    // red 64
inline constexpr std::uint32_t kHeartbeatBright = 0xFF0000;  // red 255

// The interval text as minutes: the whole text a number from 0 to kMaxIntervalMinutes
// ("." or "," as decimal separator); nullopt otherwise.
std::optional<double> ParseInterval(std::string_view text);

// What the settings dialog and --configure accept as an interval: at most 4 characters,
// digits with an optional "." and digits, no more than kMaxIntervalMinutes ("10", "0.5").
bool IsAcceptedInterval(std::string_view text);

// The automatic-sending switch from its stored text: the leading number ("1", "01", "1.0",
// " 1 "), rounded half to even; 0 when the text does not start with one. On when 1.
int AutoSendingState(std::string_view text);
inline bool AutoSendingOn(std::string_view text) { return AutoSendingState(text) == 1; }

// Colour after a blink: bright after dark, dark after anything else.
std::uint32_t NextHeartbeatColour(std::uint32_t current);

// interval * 60 - 6, rounded half to even: the fourth tick after it is due.
std::int32_t PresetCounter(double intervalMinutes);

class TickSchedule {
  public:
    std::int32_t counter() const { return counter_; }
    void setCounter(std::int32_t value) { counter_ = value; }
    // Counts one tick; true when due (counter >= interval * 60 - 2).
    bool Tick(double intervalMinutes);
    // Called at the end of every due tick.
    void Reset() { counter_ = 0; }

  private:
    std::int32_t counter_ = kStartCounter;
};

}  // namespace scheduler
