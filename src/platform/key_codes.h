#pragma once

#include "platform/text.h"

namespace tabulon {

// Key codes: 0 no key, 1..255 a character, minus the PC scan code for an extended key.
inline constexpr int KeyNone = 0;
inline constexpr int KeyBackspace = 8;
inline constexpr int KeyTab = 9;
inline constexpr int KeyEnter = 13;
inline constexpr int KeyEsc = 27;

inline constexpr int KeyShiftTab = -15;
inline constexpr int KeyF1 = -59;
inline constexpr int KeyF2 = -60;
inline constexpr int KeyF3 = -61;
inline constexpr int KeyF4 = -62;
inline constexpr int KeyF5 = -63;
inline constexpr int KeyF6 = -64;
inline constexpr int KeyF7 = -65;
inline constexpr int KeyF8 = -66;
inline constexpr int KeyF9 = -67;
inline constexpr int KeyF10 = -68;
inline constexpr int KeyHome = -71;
inline constexpr int KeyUp = -72;
inline constexpr int KeyPgUp = -73;
inline constexpr int KeyLeft = -75;
inline constexpr int KeyRight = -77;
inline constexpr int KeyEnd = -79;
inline constexpr int KeyDown = -80;
inline constexpr int KeyPgDn = -81;
inline constexpr int KeyIns = -82;
inline constexpr int KeyDel = -83;
inline constexpr int KeyCtrlLeft = -115;
inline constexpr int KeyCtrlRight = -116;
inline constexpr int KeyCtrlEnd = -117;
inline constexpr int KeyCtrlPgDn = -118;
inline constexpr int KeyCtrlHome = -119;
inline constexpr int KeyCtrlPgUp = -132;
// A typed character CP437 lacks, handed on as Unicode beside this code (see
// Console::OtherCharacter); no keyboard sends this scan code.
inline constexpr int KeyOtherCharacter = -255;
// Ctrl plus a letter is the letter's control character.
inline constexpr int KeyCtrlA = 1;
inline constexpr int KeyCtrlU = 21;
inline constexpr int KeyCtrlV = 22;
inline constexpr int KeyCtrlY = 25;
inline constexpr int KeyCtrlZ = 26;

// Alt plus a letter: minus the letter's PC scan code. This is the one Alt-letter table:
// the keyboard decoding, the menus' "(Alt-x)" labels and the commands all read it.
inline constexpr int AltScanCodes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                         49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
inline constexpr int AltScanCode(char letter) {
  const char upper = platform::UpperChar(letter);
  return (upper >= 'A' && upper <= 'Z') ? AltScanCodes[upper - 'A'] : 0;
}
// The key code of Alt plus the letter (either case); 0 for a character that is no letter.
inline constexpr int KeyAlt(char letter) {
  return -AltScanCode(letter);
}
// The capital letter of an Alt-letter key code; 0 for any other key.
inline constexpr char AltLetterOf(int keyCode) {
  for (int i = 0; i < 26; ++i)
    if (AltScanCodes[i] == -keyCode) return static_cast<char>('A' + i);
  return 0;
}

inline constexpr int KeyAltA = KeyAlt('A');
inline constexpr int KeyAltB = KeyAlt('B');
inline constexpr int KeyAltC = KeyAlt('C');
inline constexpr int KeyAltD = KeyAlt('D');
inline constexpr int KeyAltE = KeyAlt('E');
inline constexpr int KeyAltF = KeyAlt('F');
inline constexpr int KeyAltG = KeyAlt('G');
inline constexpr int KeyAltH = KeyAlt('H');
inline constexpr int KeyAltI = KeyAlt('I');
inline constexpr int KeyAltJ = KeyAlt('J');
inline constexpr int KeyAltK = KeyAlt('K');
inline constexpr int KeyAltL = KeyAlt('L');
inline constexpr int KeyAltM = KeyAlt('M');
inline constexpr int KeyAltN = KeyAlt('N');
inline constexpr int KeyAltO = KeyAlt('O');
inline constexpr int KeyAltP = KeyAlt('P');
inline constexpr int KeyAltQ = KeyAlt('Q');
inline constexpr int KeyAltR = KeyAlt('R');
inline constexpr int KeyAltS = KeyAlt('S');
inline constexpr int KeyAltT = KeyAlt('T');
inline constexpr int KeyAltU = KeyAlt('U');
inline constexpr int KeyAltV = KeyAlt('V');
inline constexpr int KeyAltW = KeyAlt('W');
inline constexpr int KeyAltX = KeyAlt('X');
inline constexpr int KeyAltY = KeyAlt('Y');
inline constexpr int KeyAltZ = KeyAlt('Z');

}  // namespace tabulon
