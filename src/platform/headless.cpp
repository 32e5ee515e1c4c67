#include "platform/headless.h"

#include <cstdio>

namespace tabulon::platform {

int HeadlessConsole::ReadKey() {
  if (!typedAhead_.empty()) {
    const int key = typedAhead_.front();
    typedAhead_.pop_front();
    return key;
  }
  if (!armed_ || next_ >= keys_.size()) return 0;
  armed_ = false;
  return keys_[next_++];
}

void HeadlessConsole::IdleWait() {
  ++idleWaits_;
  if (betweenKeys) betweenKeys(idleWaits_);
  if (next_ >= keys_.size()) throw KeyScriptExhausted(grid_.Dump());
  armed_ = true;
}

std::string FakeClock::TimeOfDay() {
  int s = secondsOfDay + static_cast<int>(ticks_ * 10 / 182);
  s %= 86400;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
  return text;
}

void FakeClock::ShowFor(std::string_view text, int ticks) {
  shown_.push_back({std::string(text), ticks});
  if (whileShown) whileShown(text);
  if (ticks > 0) ticks_ += static_cast<uint64_t>(ticks);
}

std::vector<std::string> FakeClock::Texts() const {
  std::vector<std::string> texts;
  for (const auto& s : shown_) texts.push_back(s.text);
  return texts;
}

}  // namespace tabulon::platform
