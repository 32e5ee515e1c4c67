#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tabulon::dbf {

// A number as N and F fields store it, read exactly: blanks around, a sign, digits with at
// most one point, and an exponent (e or E, a sign, digits) as some writers store reals
// (" 1.00000000000e+000"). Its value is 0.d1d2d3... x 10^magnitude, the significant
// digits being lead followed by tail, with no zero at either end; zero has no digits.
// lead and tail view the parsed text: they are valid as long as it is.
struct NumberText {
  bool negative = false;
  std::string_view lead;
  std::string_view tail;
  int64_t magnitude = 0;

  bool zero() const { return lead.empty() && tail.empty(); }
};

// Nothing for text that is no number: all blanks, a lone point, a sign or an exponent
// without digits, any other byte (a NUL, a comma) anywhere.
std::optional<NumberText> ParseNumberText(std::string_view text);

// The values' order, exactly, however many digits: -0 equals 0, 1.50 equals 1.5e0.
std::strong_ordering CompareNumbers(const NumberText& a, const NumberText& b);

// A number kept beyond the text it was read from, for comparing with many fields.
struct NumberValue {
  bool negative = false;
  std::string digits;  // lead and tail joined
  int64_t magnitude = 0;

  static std::optional<NumberValue> Of(std::string_view text);
  NumberText Text() const { return {negative, digits, {}, magnitude}; }
};

// Every byte an asterisk: the NULL that GDAL and shapelib store in a numeric field.
bool IsNullNumber(std::string_view value);

}  // namespace tabulon::dbf
