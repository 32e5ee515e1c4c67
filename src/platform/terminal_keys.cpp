#include "platform/terminal_keys.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

#include <array>

#include "platform/cp437.h"
#include "platform/key_codes.h"

namespace tabulon::platform {

namespace {

// One row per key the program knows. A row names the curses key when curses has a
// fixed code for it; otherwise the terminfo capability whose sequence curses numbers
// above KEY_MAX (the modified keys differ between entries, so their codes are learnt at
// start). The sequences are bound when the entry lacks them: terminals inside tmux send
// these whatever their entry says.
struct KeyBinding {
  int cursesKey;
  const char* capability;
  std::array<const char*, 4> sequences;
  int keyCode;
};

constexpr KeyBinding Bindings[] = {
    {KEY_BACKSPACE, nullptr, {}, KeyBackspace},
    {KEY_ENTER, nullptr, {}, KeyEnter},
    {KEY_BTAB, nullptr, {"\x1b[Z"}, KeyShiftTab},
    {KEY_F(1), nullptr, {}, KeyF1},
    {KEY_F(2), nullptr, {}, KeyF2},
    {KEY_F(3), nullptr, {}, KeyF3},
    {KEY_F(4), nullptr, {}, KeyF4},
    {KEY_F(5), nullptr, {}, KeyF5},
    {KEY_F(6), nullptr, {}, KeyF6},
    {KEY_F(7), nullptr, {}, KeyF7},
    {KEY_F(8), nullptr, {}, KeyF8},
    {KEY_F(9), nullptr, {}, KeyF9},
    {KEY_F(10), nullptr, {}, KeyF10},
    {KEY_HOME, nullptr, {"\x1b[1~", "\x1b[7~", "\x1b[H", "\x1bOH"}, KeyHome},
    {KEY_END, nullptr, {"\x1b[4~", "\x1b[8~", "\x1b[F", "\x1bOF"}, KeyEnd},
    {KEY_UP, nullptr, {}, KeyUp},
    {KEY_DOWN, nullptr, {}, KeyDown},
    {KEY_LEFT, nullptr, {}, KeyLeft},
    {KEY_RIGHT, nullptr, {}, KeyRight},
    {KEY_PPAGE, nullptr, {}, KeyPgUp},
    {KEY_NPAGE, nullptr, {}, KeyPgDn},
    {KEY_IC, nullptr, {}, KeyIns},
    {KEY_DC, nullptr, {}, KeyDel},
    // vt220 entries name the keys above Home and End Find and Select
    {KEY_FIND, nullptr, {}, KeyHome},
    {KEY_SELECT, nullptr, {}, KeyEnd},
    // the keypad's corners in application mode
    {KEY_A1, nullptr, {}, KeyHome},
    {KEY_A3, nullptr, {}, KeyPgUp},
    {KEY_C1, nullptr, {}, KeyEnd},
    {KEY_C3, nullptr, {}, KeyPgDn},
    {0, "kLFT5", {"\x1b[1;5D"}, KeyCtrlLeft},
    {0, "kRIT5", {"\x1b[1;5C"}, KeyCtrlRight},
    {0, "kHOM5", {"\x1b[1;5H"}, KeyCtrlHome},
    {0, "kEND5", {"\x1b[1;5F"}, KeyCtrlEnd},
    {0, "kPRV5", {"\x1b[5;5~"}, KeyCtrlPgUp},
    {0, "kNXT5", {"\x1b[6;5~"}, KeyCtrlPgDn},
};

// Codes handed to define_key for sequences the entry lacks; far above what curses
// gives the extended capabilities it numbers itself.
constexpr int FirstOwnKey = KEY_MAX + 0x400;

constexpr int MaxSequenceBytes = 32;

bool IsAsciiLetter(unsigned c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

void KeyDecoder::Setup() {
  keyCodes_.clear();
  int nextOwnKey = FirstOwnKey;
  for (const KeyBinding& binding : Bindings) {
    if (binding.cursesKey != 0) keyCodes_.emplace(binding.cursesKey, binding.keyCode);
    if (binding.capability != nullptr) {
      char* sequence = tigetstr(binding.capability);
      if (sequence != nullptr && sequence != reinterpret_cast<char*>(-1)) {
        int code = key_defined(sequence);
        if (code > 0) keyCodes_.emplace(code, binding.keyCode);
      }
    }
    for (const char* sequence : binding.sequences) {
      if (sequence == nullptr) continue;
      int code = key_defined(sequence);
      if (code > 0) {
        // already bound, perhaps under another name (Find for Home): keep a meaning
        // the table gave that code, else give it this key's
        keyCodes_.emplace(code, binding.keyCode);
      } else if (code == 0) {
        int own = binding.cursesKey != 0 ? binding.cursesKey : nextOwnKey++;
        if (define_key(sequence, own) == OK) keyCodes_.emplace(own, binding.keyCode);
      }
      // -1: the sequence clashes with a longer one the entry has; leave it alone
    }
  }
}

KeyDecoder::Next KeyDecoder::ReadNext(unsigned& value) {
  wint_t c = 0;
  int r = wget_wch(stdscr, &c);
  value = static_cast<unsigned>(c);
  if (r == ERR) return Next::Nothing;
  return r == KEY_CODE_YES ? Next::CursesKey : Next::Character;
}

KeyDecoder::ReadResult KeyDecoder::Read(int firstWaitMs, std::deque<int>& keys) {
  ReadResult result;
  wtimeout(stdscr, firstWaitMs);
  for (;;) {
    unsigned value = 0;
    Next next = ReadNext(value);
    wtimeout(stdscr, 0);
    if (next == Next::Nothing) break;
    result.gotInput = true;
    if (next == Next::CursesKey) {
      AddCursesKey(value, keys, result);
    } else if (value == KeyEsc) {
      DecodeEscape(keys, result);
    } else {
      AddCharacter(value, keys);
    }
  }
  return result;
}

void KeyDecoder::AddCursesKey(unsigned cursesKey, std::deque<int>& keys, ReadResult& result) {
  if (cursesKey == KEY_RESIZE) {
    result.resized = true;
    return;
  }
  auto it = keyCodes_.find(static_cast<int>(cursesKey));
  if (it != keyCodes_.end()) keys.push_back(it->second);
}

void KeyDecoder::AddCharacter(unsigned character, std::deque<int>& keys) {
  if (character == '\r' || character == '\n') {
    keys.push_back(KeyEnter);
  } else if (character == 127 || character == 8) {
    keys.push_back(KeyBackspace);
  } else if (character == 0) {
    // Ctrl-Space: code 0 means "no key" to the program
  } else if (character < 128) {
    keys.push_back(static_cast<int>(character));
  } else {
    int code = UnicodeToCp437(static_cast<char32_t>(character));
    if (code > 0) {
      keys.push_back(code);
    } else if (character >= 0xA0 && character <= 0x10FFFF) {
      // a table in another code page may hold it
      keys.push_back(KeyOtherCharacter);
      otherCharacters_.push_back(static_cast<char32_t>(character));
    }
  }
}

char32_t KeyDecoder::TakeOtherCharacter() {
  if (otherCharacters_.empty()) return 0;
  const char32_t c = otherCharacters_.front();
  otherCharacters_.pop_front();
  return c;
}

// Curses has already waited its escape delay after the Esc, so whatever belongs to the
// same burst is readable at once: a letter makes Alt plus the letter, "[" or "O" an
// escape sequence curses did not know, nothing at all a lone Esc.
void KeyDecoder::DecodeEscape(std::deque<int>& keys, ReadResult& result) {
  // each turn has just read an Esc
  for (;;) {
    unsigned value = 0;
    Next next = ReadNext(value);
    if (next == Next::Nothing) {
      keys.push_back(KeyEsc);
      return;
    }
    if (next == Next::CursesKey) {
      keys.push_back(KeyEsc);
      AddCursesKey(value, keys, result);
      return;
    }
    if (value == '[') {
      // CSI: parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F, a final byte 0x40-0x7E
      bool stray = false;  // a byte that cannot be part of the sequence
      for (int i = 0; i < MaxSequenceBytes && !stray; ++i) {
        next = ReadNext(value);
        if (next == Next::Nothing) return;
        if (next == Next::CursesKey) {
          AddCursesKey(value, keys, result);
          return;
        }
        if (value >= 0x40 && value <= 0x7E) return;
        stray = value < 0x20 || value > 0x3F;
      }
      if (!stray) return;
      if (value == KeyEsc) continue;
      AddCharacter(value, keys);
      return;
    }
    if (value == 'O') {
      // SS3 takes exactly one more byte; with nothing behind it, this was Alt-O
      unsigned final = 0;
      next = ReadNext(final);
      if (next != Next::Character) keys.push_back(KeyAlt('O'));
      if (next == Next::CursesKey) AddCursesKey(final, keys, result);
      return;
    }
    if (IsAsciiLetter(value)) {
      keys.push_back(KeyAlt(static_cast<char>(value)));
      return;
    }
    keys.push_back(KeyEsc);
    if (value != KeyEsc) {
      AddCharacter(value, keys);
      return;
    }
  }
}

}  // namespace tabulon::platform
