#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tabulon::platform {

// The code pages a table's character bytes may be in. The program's own texts, frames
// and boxes are always CP437.
enum class CodePage : uint8_t {
  Cp437,
  Cp850,
  Cp852,
  Cp865,
  Cp866,
  Cp1250,
  Cp1251,
  Cp1252,
  Iso8859_1,
  Utf8,
};

// The code page of names of files, directories and printers: the locale's, which the
// terminal is always run in as UTF-8. Only table contents follow a table's code page.
inline constexpr CodePage NameCodePage = CodePage::Utf8;

// Every code page, in the order the language menu lists them.
std::span<const CodePage> CodePages();

// How the screens name it: "CP437", "CP1251", "ISO-8859-1", "UTF-8".
std::string CodePageName(CodePage page);
// The code page a .cpg file's text names: trimmed, letters of either case; "1252",
// "CP1252", "WINDOWS-1252", "ANSI 1252", "UTF-8", "UTF8", "ISO-8859-1", "88591",
// "LATIN1" and the like. Nothing for a name it does not know.
std::optional<CodePage> CodePageFromText(std::string_view text);

// A character decoded from the start of UTF-8 bytes; length 0 when they do not begin
// with a well-formed character (a stray continuation byte, a sequence cut short, an
// overlong form, a surrogate, a value past U+10FFFF).
struct Utf8Character {
  char32_t character = 0;
  int length = 0;
};
Utf8Character DecodeUtf8(std::string_view bytes);
std::string EncodeUtf8(char32_t character);

// The bytes the code page stores the character as; empty when it cannot hold it.
// Characters below U+0020 are never text here and give nothing.
std::string EncodeCharacter(CodePage page, char32_t character);

// Text held beside every table (UTF-8, a search text) in the code page's bytes: ASCII,
// control characters too, as it is; nothing when the text is no well-formed UTF-8 or one
// of its characters has no place in the page. DecodeTableText gives it back.
std::optional<std::string> FromUtf8(std::string_view text, CodePage page);

// The bytes of the character at byte i of table text: a well-formed UTF-8 character
// whole, otherwise one byte.
size_t CharacterLength(std::string_view text, size_t i, CodePage page);
// Where the first character at or after byte i begins: i, unless a well-formed UTF-8
// character that begins before i runs over it, and then where that one ends.
size_t CharacterStart(std::string_view text, size_t i, CodePage page);

// The table's bytes as the characters the cells show, one for each byte, except that a
// well-formed UTF-8 character is one for all its bytes, without continuation marks.
std::vector<char32_t> TableTextGlyphs(std::string_view bytes, CodePage page);
// The same as UTF-8 text.
std::string TableTextToUtf8(std::string_view bytes, CodePage page);

// Table text as the code page's readers decode it, in UTF-8: bytes below 0x80 are
// themselves (control characters too), the others the code page's characters (the C1
// controls for 0x80-0x9F of ISO-8859-1); a byte the code page leaves undefined, or a UTF-8
// byte outside a well-formed character, is U+FFFD.
std::string DecodeTableText(std::string_view bytes, CodePage page);

// What a cell records beside its byte: the code page it is shown in. Program text is
// Cp437 (tag 0). A UTF-8 character's first byte is tagged Utf8 and its cell shows the
// whole character, decoded from the cells after it, which are tagged Utf8Continuation
// and show the continuation mark. A byte that is not part of a well-formed character is
// tagged Cp437: showing its CP437 glyph, never a letter, is its mark.
inline constexpr uint8_t CellTag(CodePage page) {
  return static_cast<uint8_t>(page);
}
inline constexpr uint8_t Utf8Continuation = 0x80;
// The quiet mark on the cells of a UTF-8 character's second and later bytes.
inline constexpr char32_t ContinuationMark = U'\u00B7';

// The tags of the first `shown` bytes of a table text (shown <= bytes.size()). In UTF-8
// a character whose bytes run on past `shown` (the cell is cut by the screen's edge)
// shows the continuation mark on each byte that is shown.
std::vector<uint8_t> CellTags(std::string_view bytes, size_t shown, CodePage page);

// The glyph of a cell from its byte and tag; cells[i] and tags[i] being the cell itself
// and the ones after it on the screen (a UTF-8 lead needs them), at least one of each.
char32_t CellGlyph(std::span<const uint8_t> cellBytes, std::span<const uint8_t> tags);

}  // namespace tabulon::platform
