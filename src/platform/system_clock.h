#pragma once

#include "platform/clock.h"
#include "platform/console.h"

namespace tabulon::platform {

// Local time from the system; a timed message is presented before the sleep.
class SystemClock : public Clock {
 public:
  explicit SystemClock(Console& console) : console_(console) {}
  std::string TimeOfDay() override;
  Date Today() override;
  uint64_t Ticks() override;
  int64_t Milliseconds() override;
  void ShowFor(std::string_view text, int ticks) override;

 private:
  Console& console_;
};

}  // namespace tabulon::platform
