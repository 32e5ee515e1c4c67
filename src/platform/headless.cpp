/*
 * Plays the user and the clock from memory. IdleWait arms one scripted key and ReadKey consumes
 * it, while keys typed ahead skip that gate. Time moves only when ShowFor adds ticks.
 */
#include "platform/headless.h"

#include <cstdio>

#include "platform/cp437.h"
#include "platform/key_codes.h"

namespace tabulon::platform {

namespace {
// Script entries from here on stand for Unicode characters CP437 lacks; no key code
// comes near it.
constexpr int ScriptedCharacterBase = 0x1000000;
}  // namespace

int HeadlessConsole::CharacterKey(char32_t character) {
  const int code = UnicodeToCp437(character);
  // The euro sign, U+20AC, is not in CP437 and becomes 0x10020AC; ReadKey subtracts the base
  // again.
  return code > 0 ? code : ScriptedCharacterBase + static_cast<int>(character);
}

int HeadlessConsole::ReadKey() {
  int key = 0;
  if (!typedAhead_.empty()) {
    key = typedAhead_.front();
    typedAhead_.pop_front();
  } else {
    if (!armed_ || next_ >= keys_.size()) return 0;
    armed_ = false;
    key = keys_[next_++];
  }
  if (key >= ScriptedCharacterBase) {
    otherCharacter_ = static_cast<char32_t>(key - ScriptedCharacterBase);
    return KeyOtherCharacter;
  }
  return key;
}

void HeadlessConsole::IdleWait() {
  ++idleWaits_;
  if (betweenKeys) betweenKeys(idleWaits_);
  // Tested after the callback, so betweenKeys can still add keys in time.
  if (next_ >= keys_.size()) throw KeyScriptExhausted(grid_.Dump());
  armed_ = true;
}

std::string FakeClock::TimeOfDay() {
  // 18.2 ticks make a second, so 91 ticks add 5.
  int s = secondsOfDay + static_cast<int>(ticks_ * 10 / 182);
  s %= 86400;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
  return text;
}

void FakeClock::ShowFor(std::string_view text, int ticks) {
  shown_.push_back({std::string(text), ticks});
  if (whileShown) whileShown(text);
  // Added after whileShown, which therefore still sees the earlier time.
  if (ticks > 0) ticks_ += static_cast<uint64_t>(ticks);
}

std::vector<std::string> FakeClock::Texts() const {
  std::vector<std::string> texts;
  for (const auto& s : shown_) texts.push_back(s.text);
  return texts;
}

}  // namespace tabulon::platform
