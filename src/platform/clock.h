#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tabulon::platform {

struct Date {
  int year = 0;  // full year, e.g. 2026
  int month = 0;
  int day = 0;
};

inline constexpr double TicksPerSecond = 18.2;

class Clock {
 public:
  virtual ~Clock() = default;

  // Local time of day as "hh:mm:ss".
  virtual std::string TimeOfDay() = 0;
  virtual Date Today() = 0;
  // The tick counter, about 18.2 ticks a second.
  virtual uint64_t Ticks() = 0;
  // Milliseconds on a clock that never goes back, for work that looks at the keyboard
  // every few milliseconds; by default as fine as the ticks.
  virtual int64_t Milliseconds() { return static_cast<int64_t>(Ticks() * 10000 / 182); }
  // Keeps a message on the screen for the given ticks; keys typed meanwhile stay queued.
  // The text is what the screen shows meanwhile (the headless clock records it).
  virtual void ShowFor(std::string_view text, int ticks) = 0;
};

}  // namespace tabulon::platform
