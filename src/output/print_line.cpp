#include "output/print_line.h"

#include <algorithm>

#include "platform/cp437.h"

namespace tabulon::output {

PrintLine::PrintLine(int width) : glyphs_(static_cast<size_t>(std::max(width, 0)), U' ') {}

PrintLine PrintLine::Cp437(std::string_view text) {
  PrintLine line(static_cast<int>(text.size()));
  line.Put(1, text);
  return line;
}

void PrintLine::Set(int position, char32_t glyph) {
  if (position >= 1 && position <= width()) glyphs_[static_cast<size_t>(position - 1)] = glyph;
}

PrintLine& PrintLine::Put(int position, std::string_view cp437) {
  for (size_t i = 0; i < cp437.size(); ++i) {
    const auto b = static_cast<uint8_t>(cp437[i]);
    Set(position + static_cast<int>(i), b == 0 ? U' ' : platform::Cp437ToUnicode(b));
  }
  return *this;
}

PrintLine& PrintLine::PutTable(int position, int width, std::string_view bytes, size_t from,
                               size_t count, platform::CodePage page, char32_t fill) {
  if (width <= 0) return *this;
  const size_t start = std::min(platform::CharacterStart(bytes, from, page), bytes.size());
  const size_t last = std::min(from + count, bytes.size());
  // the character that begins before the last byte is printed whole
  size_t end = start;
  while (end < last) end += platform::CharacterLength(bytes, end, page);
  const std::vector<char32_t> glyphs =
      platform::TableTextGlyphs(bytes.substr(start, std::min(end, bytes.size()) - start), page);
  for (int k = 0; k < width; ++k) {
    const auto i = static_cast<size_t>(k);
    Set(position + k, i < glyphs.size() ? glyphs[i] : fill);
  }
  return *this;
}

PrintLine& PrintLine::PutTableWords(int position, std::string_view bytes, platform::CodePage page) {
  for (size_t i = 0; i < bytes.size();) {
    if (bytes[i] == ' ') {
      Set(position + static_cast<int>(i), U' ');
      ++i;
      continue;
    }
    size_t end = bytes.find(' ', i);
    if (end == std::string_view::npos) end = bytes.size();
    PutTable(position + static_cast<int>(i), static_cast<int>(end - i), bytes, i, end - i, page);
    i = end;
  }
  return *this;
}

std::string PrintLine::Utf8() const {
  std::string out;
  out.reserve(glyphs_.size());
  for (char32_t c : glyphs_) out += platform::EncodeUtf8(c);
  return out;
}

}  // namespace tabulon::output
