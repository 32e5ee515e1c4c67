/*
 * Changes letter case, trims padding, splits paths at '/' and converts integers to and from text.
 * The functions keep no state, and those producing text return a new string, leaving the input
 * untouched. Path handling is purely textual and never consults the file system.
 */
#include "platform/text.h"

#include <limits>

namespace tabulon::platform {

namespace {

bool IsTrimmed(char c) {
  // NUL counts as padding too, so tabs and line ends survive trimming.
  return c == ' ' || c == '\0';
}

}  // namespace

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperChar(c);
  return upper;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerChar(c);
  return lower;
}

std::string ExtensionInCaseOf(std::string_view name, std::string_view upperExtension) {
  for (auto it = name.rbegin(); it != name.rend(); ++it) {
    // The last ASCII letter decides: "Report1" gives a lower-case extension, "REPORT1" or "123"
    // the upper-case one.
    if (*it >= 'a' && *it <= 'z') return Lower(upperExtension);
    if (*it >= 'A' && *it <= 'Z') break;
  }
  return std::string(upperExtension);
}

std::string WithExtensionIfNone(std::string_view path, std::string_view upperExtension) {
  const size_t slash = path.rfind('/');
  const std::string_view name = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
  // Only the part after the last slash is tested, so "a.d/book" still gains an extension; a path
  // ending in a slash stays as it is.
  if (name.empty() || name.find('.') != std::string_view::npos) return std::string(path);
  return std::string(path) + ExtensionInCaseOf(name, upperExtension);
}

std::string TrimLeft(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && IsTrimmed(text[start])) ++start;
  return std::string(text.substr(start));
}

std::string TrimRight(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && IsTrimmed(text[end - 1])) --end;
  return std::string(text.substr(0, end));
}

std::string Trim(std::string_view text) {
  return TrimLeft(TrimRight(text));
}

std::string BaseName(std::string_view fileName) {
  // Cuts at the first dot, so "a.b.c" gives "a"; directories are not removed.
  return std::string(fileName.substr(0, fileName.find('.')));
}

std::string DirectoryPart(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string FileNamePart(std::string_view path) {
  // Without a slash, npos + 1 wraps to 0 and the whole path is returned.
  return std::string(path.substr(path.rfind('/') + 1));
}

std::string MessageNumber(int64_t n) {
  // The space stands where a minus sign would.
  return n < 0 ? std::to_string(n) : " " + std::to_string(n);
}

std::string GroupThousands(int64_t n) {
  // The magnitude as unsigned, so that the most negative value has one too.
  uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  std::string digits = std::to_string(magnitude);
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever a multiple of three digits remains: 1234567 becomes "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return n < 0 ? "-" + text : text;
}

// Stops at the first non-digit, and gives 0 when no digits are found.
int64_t ReadNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Accumulate towards the sign so that the most negative value is reachable.
  constexpr int64_t Max = std::numeric_limits<int64_t>::max();
  constexpr int64_t Min = std::numeric_limits<int64_t>::min();
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    int digit = text[i] - '0';
    if (negative) {
      // The limit is tested before multiplying, since signed overflow is undefined; once clamped,
      // further digits leave the value at the limit.
      value = value < (Min + digit) / 10 ? Min : value * 10 - digit;
    } else {
      value = value > (Max - digit) / 10 ? Max : value * 10 + digit;
    }
  }
  return value;
}

}  // namespace tabulon::platform
