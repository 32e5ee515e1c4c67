#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tabulon::platform {

// Letters a-z to capitals; every other byte, CP437 letters above 127 too, stays.
constexpr char UpperChar(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char LowerChar(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string Upper(std::string_view text);
std::string Lower(std::string_view text);

// The extension of a name the program makes from `name`, in the case of the name's last
// letter: "out" gives ".dbf", "OUT" gives ".DBF" (for ".DBF").
std::string ExtensionInCaseOf(std::string_view name, std::string_view upperExtension);
// A path whose file name (after the last "/") has no "." gets the extension in the case
// of the name; a name with one, and an empty file name (a directory), stay as they are.
std::string WithExtensionIfNone(std::string_view path, std::string_view upperExtension);

// Trimming removes blanks and NULs.
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
std::string Trim(std::string_view text);

// The part of a file name before its first "." (the whole name when it has none).
std::string BaseName(std::string_view fileName);
// A path's directory prefix (empty, or ending in "/") and the file name after it.
std::string DirectoryPart(std::string_view path);
std::string FileNamePart(std::string_view path);

// A number in messages: decimal with one leading blank when not negative.
std::string MessageNumber(int64_t n);
// 1234567 gives "1,234,567". Negative numbers keep their sign: -1234 gives "-1,234".
std::string GroupThousands(int64_t n);
// A typed number: leading blanks skipped, an optional sign, the digits up to the first
// other character; no digits give 0. Saturates instead of overflowing.
int64_t ReadNumber(std::string_view text);

// Little-endian fields of the file formats; the caller has checked that the bytes are there.
inline uint16_t ReadLe16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
inline uint32_t ReadLe32(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
         static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}
inline void WriteLe16(std::span<uint8_t> bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}
inline void WriteLe32(std::span<uint8_t> bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace tabulon::platform
