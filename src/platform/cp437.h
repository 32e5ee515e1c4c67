#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tabulon::platform {

// The UTF-8 form of a CP437 code's glyph (code 0 gives a blank).
const char* Cp437ToUtf8(uint8_t code);
char32_t Cp437ToUnicode(uint8_t code);
// The CP437 code of a Unicode character, or -1 when code page 437 lacks it.
int UnicodeToCp437(char32_t codePoint);
std::string Cp437TextToUtf8(std::string_view bytes);

}  // namespace tabulon::platform
