/*
 * Small helpers that turn numbers, record lists and paths into the wording of findings, each a
 * function of its arguments alone.
 */
#include "check/finding_text.h"

namespace tabulon::check {

std::string Hex(uint8_t byte) {
  constexpr const char* Digits = "0123456789ABCDEF";
  return {'0', 'x', Digits[byte >> 4], Digits[byte & 15]};
}

std::string Number(int64_t n) {
  return std::to_string(n);
}

// The last two digits are looked at first, as 11, 12 and 13 take "th" in spite of their last
// digit: 21 gives "a 21st", 111 gives "a 111th".
std::string WithOrdinal(int64_t n) {
  const std::string digits = Number(n);
  const int64_t lastTwo = n % 100;
  const char* suffix = "th";
  if (lastTwo < 11 || lastTwo > 13) {
    switch (n % 10) {
      case 1:
        suffix = "st";
        break;
      case 2:
        suffix = "nd";
        break;
      case 3:
        suffix = "rd";
        break;
      default:
        break;
    }
  }
  // eight..., eleven (thousand...), eighteen (thousand...)
  const bool vowel = digits[0] == '8' || (digits.size() % 3 == 2 &&
                                          (digits.starts_with("11") || digits.starts_with("18")));
  return std::string(vowel ? "an " : "a ") + digits + suffix;
}

std::string Plural(int64_t n, std::string_view one, std::string_view many) {
  return Number(n) + " " + std::string(n == 1 ? one : many);
}

std::string RecordList(const std::vector<int64_t>& records, int64_t total) {
  std::string text;
  for (int64_t record : records) {
    if (!text.empty()) text += ", ";
    text += Number(record);
  }
  if (total > static_cast<int64_t>(records.size())) text += ", ...";
  return text;
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The slash stays, so that this and NameOf join to the path again.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace tabulon::check
