#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_pages.h"

namespace tabulon::output {

// One line of a printout as the screen would show it: a character at each position from
// 1, blanks where nothing was put. Program text is CP437; table text is shown in its code
// page, a UTF-8 character once for all its bytes.
class PrintLine {
 public:
  explicit PrintLine(int width = 0);
  // A line of CP437 text, as wide as the text.
  static PrintLine Cp437(std::string_view text);

  // CP437 text from the position on; what runs past the line is cut.
  PrintLine& Put(int position, std::string_view cp437);
  // Table text in `width` positions from the position: the characters that begin at the
  // `count` bytes from byte `from` (from 0) on, each once, so that a piece of a field takes
  // up where the one before it ended and a character is never cut. Positions a UTF-8
  // character's further bytes leave over are filled at the end, so that the columns after
  // it stay in place.
  PrintLine& PutTable(int position, int width, std::string_view bytes, size_t from, size_t count,
                      platform::CodePage page, char32_t fill = U' ');
  // Each run of bytes other than blanks as table text as wide as its bytes: words keep the
  // columns their bytes give them.
  PrintLine& PutTableWords(int position, std::string_view bytes, platform::CodePage page);

  int width() const { return static_cast<int>(glyphs_.size()); }
  char32_t at(int position) const { return glyphs_[static_cast<size_t>(position - 1)]; }
  std::string Utf8() const;

 private:
  void Set(int position, char32_t glyph);
  std::vector<char32_t> glyphs_;
};

}  // namespace tabulon::output
