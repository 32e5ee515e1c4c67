#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/key_codes.h"
#include "ui/screen.h"

namespace tabulon::ui {

// The key text of a key code: empty for none, one character, or NUL + the scan code.
std::string KeyText(int keyCode);

// The console kit's state: the screen, the keyboard with its queue of stuffed keys,
// the clock, and the slots the prompts report through.
class Ui {
 public:
  Ui(platform::Console& console, platform::Clock& clock)
      : console_(console),
        clock_(clock),
        screen_(console.grid(), ColourSetFor(console.IsMonochrome())) {}

  Screen& screen() { return screen_; }
  platform::Console& console() { return console_; }
  platform::Clock& clock() { return clock_; }
  const ColourSet& colours() const { return screen_.colours(); }

  // The key waiting first in the program's own queue, then the terminal's; 0 when none.
  int GetKey();
  // The same as a key text: empty, one character, or NUL + the scan code.
  std::string ReadKeyText();
  // Replaces the program's own pending keys: each character is a key, NUL makes the next
  // one a scan code. Keys typed ahead in the terminal come after them.
  void StuffKey(std::string_view keys);
  // Puts keys read but not used back in front of the program's own pending keys, in the
  // order given: the screen that reads keys next gets them first.
  void KeepKeys(const std::vector<int>& keys);
  // Re-issues F1 after a key the screen has no command for: the Pick list that reads it
  // next opens the legend as its "Options:" menu.
  void StuffF1() { StuffKey(KeyText(KeyF1)); }
  // Polls until a key arrives, running idle between polls (for example a clock), and
  // lets the console sleep between them.
  int WaitKey(const std::function<void()>& idle = {});
  std::string WaitKeyText(const std::function<void()>& idle = {});

  // Shows a timed message's screen for seconds x 18 ticks.
  void Pause(std::string_view text, int seconds) { clock_.ShowFor(text, seconds * 18); }
  void Beep() {
    ++beeps;
    console_.Beep();
  }

  // Session slots written by the kit.
  uint8_t lastKey = '0';
  int exitKey = 0;
  bool lineEdited = false;
  int menuIndex = 0;
  std::string menuItem;
  std::string currentLegend;
  int logRow = 2;
  int logColumn = 1;
  int beeps = 0;

 private:
  platform::Console& console_;
  platform::Clock& clock_;
  Screen screen_;
  std::deque<int> stuffed_;
};

// Gives the kit a screen's legend while the screen runs, and the caller's back when it
// ends, by any way out. The screen may change the legend meanwhile.
class ScopedLegend {
 public:
  ScopedLegend(Ui& ui, std::string legend) : ui_(ui), callers_(std::move(ui.currentLegend)) {
    ui_.currentLegend = std::move(legend);
  }
  ~ScopedLegend() { ui_.currentLegend = std::move(callers_); }
  ScopedLegend(const ScopedLegend&) = delete;
  ScopedLegend& operator=(const ScopedLegend&) = delete;

 private:
  Ui& ui_;
  std::string callers_;
};

// The character that lastKey holds after the key: the character itself, or the scan code.
uint8_t LastKeyOf(int keyCode);

}  // namespace tabulon::ui
