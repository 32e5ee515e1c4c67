#pragma once

#include <deque>
#include <unordered_map>

namespace tabulon::platform {

// Turns what the terminal sends (characters and the keys curses recognised) into the
// program's key codes. Reads through the current curses screen's standard window.
class KeyDecoder {
 public:
  // Learns the codes curses gave the modified cursor keys of this terminal and binds the
  // usual sequences where the terminal's entry lacks them. Call once the screen exists.
  void Setup();

  struct ReadResult {
    bool gotInput = false;  // something arrived, even if it gave no key
    bool resized = false;   // the terminal changed its size
  };
  // Waits up to firstWaitMs (0: not at all, -1: without limit) for the first input, then
  // takes everything else that is already there. Appends the key codes to keys.
  ReadResult Read(int firstWaitMs, std::deque<int>& keys);
  // The character of the next KeyOtherCharacter handed out, in the order they were read.
  char32_t TakeOtherCharacter();

 private:
  enum class Next { Nothing, Character, CursesKey };
  Next ReadNext(unsigned& value);
  void AddCursesKey(unsigned cursesKey, std::deque<int>& keys, ReadResult& result);
  void AddCharacter(unsigned character, std::deque<int>& keys);
  void DecodeEscape(std::deque<int>& keys, ReadResult& result);

  std::unordered_map<int, int> keyCodes_;  // curses key -> key code
  std::deque<char32_t> otherCharacters_;   // one per KeyOtherCharacter in the key queue
};

}  // namespace tabulon::platform
