#pragma once

#include <string>

#include "platform/cell_grid.h"
#include "platform/cp437.h"
#include "platform/key_codes.h"

namespace tabulon::platform {

// The terminal as the program sees it: it shows the cell grid and hands out keys.
// Key codes: 0 no key, 1..255 a character (CP437), minus the scan code for an extended key.
// A typed character CP437 lacks is KeyOtherCharacter, its Unicode kept beside it.
class Console {
 public:
  virtual ~Console() = default;

  // Takes one key if one is waiting; never waits.
  virtual int ReadKey() = 0;
  // Shows the grid (only what changed) and sleeps until a key is waiting or the
  // clock's next second is due. Never spins.
  virtual void IdleWait() = 0;
  // Shows the grid now, for progress written during a long run.
  virtual void Present() = 0;
  // True when the display has no usable colours.
  virtual bool IsMonochrome() const = 0;
  // The Unicode character of the KeyOtherCharacter that ReadKey gave last; 0 before any.
  virtual char32_t OtherCharacter() const { return 0; }
  // Rings the terminal's bell.
  virtual void Beep() = 0;

  // Hands the terminal to a child process and takes it back with a full redraw.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;

  // The grid the program draws into.
  virtual CellGrid& grid() = 0;
};

// The character a key types, as Unicode: a CP437 code's character, or for
// KeyOtherCharacter the one the console read with it; 0 for a key that types none.
inline char32_t KeyCharacter(const Console& console, int key) {
  if (key == KeyOtherCharacter) return console.OtherCharacter();
  if (key < 32 || key > 255 || key == 127) return 0;
  return Cp437ToUnicode(static_cast<uint8_t>(key));
}

}  // namespace tabulon::platform
