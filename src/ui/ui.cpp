/*
 * Key codes are ints: positive for a character, negative for a scan code, 0 for no key. Reads
 * empty stuffed_ before they poll the console, and KeyText gives the string form that StuffKey
 * parses.
 */
#include "ui/ui.h"

namespace tabulon::ui {

int Ui::GetKey() {
  if (!stuffed_.empty()) {
    int key = stuffed_.front();
    stuffed_.pop_front();
    return key;
  }
  return console_.ReadKey();
}

std::string Ui::ReadKeyText() {
  return KeyText(GetKey());
}

void Ui::StuffKey(std::string_view keys) {
  // The keys the user typed ahead stay in the terminal's queue behind the stuffed ones:
  // a key the user pressed is never lost.
  stuffed_.clear();
  for (size_t i = 0; i < keys.size(); ++i) {
    // NUL and 'D' use up both characters and queue -68; a NUL at the very end has no partner and
    // is queued as 0.
    if (keys[i] == '\0' && i + 1 < keys.size()) {
      stuffed_.push_back(-static_cast<int>(static_cast<uint8_t>(keys[++i])));
    } else {
      stuffed_.push_back(static_cast<uint8_t>(keys[i]));
    }
  }
}

void Ui::KeepKeys(const std::vector<int>& keys) {
  // Inserting the whole range at once keeps its order; pushing keys to the front singly would
  // reverse them.
  stuffed_.insert(stuffed_.begin(), keys.begin(), keys.end());
}

int Ui::WaitKey(const std::function<void()>& idle) {
  for (;;) {
    int key = GetKey();
    if (key != 0) return key;
    if (idle) idle();
    console_.IdleWait();
  }
}

std::string Ui::WaitKeyText(const std::function<void()>& idle) {
  return KeyText(WaitKey(idle));
}

std::string KeyText(int keyCode) {
  if (keyCode == 0) return {};
  if (keyCode > 0) return std::string(1, static_cast<char>(keyCode));
  std::string text(2, '\0');
  text[1] = static_cast<char>(-keyCode);
  return text;
}

uint8_t LastKeyOf(int keyCode) {
  return static_cast<uint8_t>(keyCode > 0 ? keyCode : -keyCode);
}

}  // namespace tabulon::ui
