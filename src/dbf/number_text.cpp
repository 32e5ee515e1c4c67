/*
 * Reads decimal text into a sign, significant digits and a power of ten, and orders such numbers
 * without going through floating point, so no digit is lost. The parser strips zeros at both ends
 * and gives zero a single form; the comparison depends on this, as it looks at signs, then
 * magnitudes, then digits from the left. Parsed numbers only view the caller's text, while the
 * owning value copies the digits so that it can outlive it.
 */
#include "dbf/number_text.h"

#include <algorithm>

namespace tabulon::dbf {

namespace {

// Exponents are counted up to this and no further: beyond it every value with digits is
// too large (or too small) for any other to reach, and the sums below cannot overflow.
constexpr int64_t ExponentLimit = int64_t{1} << 40;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view DropLeading(std::string_view digits) {
  const size_t at = digits.find_first_not_of('0');
  return at == std::string_view::npos ? std::string_view() : digits.substr(at);
}

std::string_view DropTrailing(std::string_view digits) {
  const size_t at = digits.find_last_not_of('0');
  return at == std::string_view::npos ? std::string_view() : digits.substr(0, at + 1);
}

// Treats lead and tail as one run, since equal values may be split differently: 12.5 has 12 and 5,
// 1.25e1 has 1 and 25. i must be below their joint size.
char DigitAt(const NumberText& n, size_t i) {
  return i < n.lead.size() ? n.lead[i] : n.tail[i - n.lead.size()];
}

// The order of the absolute values of two numbers that are not zero.
std::strong_ordering CompareMagnitudes(const NumberText& a, const NumberText& b) {
  // The first digit is never zero, so the magnitude alone decides when it differs: 9.9 (magnitude
  // 1) is below 10 (magnitude 2).
  if (a.magnitude != b.magnitude) return a.magnitude <=> b.magnitude;
  const size_t aSize = a.lead.size() + a.tail.size();
  const size_t bSize = b.lead.size() + b.tail.size();
  for (size_t i = 0; i < std::min(aSize, bSize); ++i) {
    const char x = DigitAt(a, i);
    const char y = DigitAt(b, i);
    if (x != y) return x <=> y;
  }
  // no trailing zeros: the one with more digits has the larger value
  return aSize <=> bSize;
}

int SignOf(const NumberText& n) {
  return n.zero() ? 0 : n.negative ? -1 : 1;
}

}  // namespace

std::optional<NumberText> ParseNumberText(std::string_view text) {
  const size_t size = text.size();
  size_t i = 0;
  while (i < size && text[i] == ' ') ++i;
  NumberText number;
  if (i < size && (text[i] == '+' || text[i] == '-')) number.negative = text[i++] == '-';
  const size_t wholeStart = i;
  while (i < size && IsDigit(text[i])) ++i;
  std::string_view whole = text.substr(wholeStart, i - wholeStart);
  std::string_view fraction;
  if (i < size && text[i] == '.') {
    const size_t fractionStart = ++i;
    while (i < size && IsDigit(text[i])) ++i;
    fraction = text.substr(fractionStart, i - fractionStart);
  }
  if (whole.empty() && fraction.empty()) return std::nullopt;
  int64_t exponent = 0;
  if (i < size && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < size && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    const size_t exponentStart = i;
    // The cap is applied at each digit, so the product cannot overflow, yet the remaining digits
    // are still consumed.
    for (; i < size && IsDigit(text[i]); ++i)
      exponent = std::min(exponent * 10 + (text[i] - '0'), ExponentLimit);
    if (i == exponentStart) return std::nullopt;
    if (negativeExponent) exponent = -exponent;
  }
  while (i < size && text[i] == ' ') ++i;
  if (i != size) return std::nullopt;

  whole = DropLeading(whole);
  // 123.45 gives 3, and 123.45e2 gives 5. Taken before trailing zeros are dropped, because those
  // count towards the size.
  int64_t magnitude = static_cast<int64_t>(whole.size()) + exponent;
  if (whole.empty()) {
    // 0.00123: the zeros after the point lower the magnitude
    const std::string_view significant = DropLeading(fraction);
    magnitude -= static_cast<int64_t>(fraction.size() - significant.size());
    fraction = significant;
  }
  fraction = DropTrailing(fraction);
  // Zeros ending the whole part may go only when no fraction digits follow: 1500 becomes 15 with
  // magnitude still 4, but 100.5 keeps its zeros.
  if (fraction.empty()) whole = DropTrailing(whole);
  number.lead = whole;
  number.tail = fraction;
  number.magnitude = magnitude;
  if (number.zero()) {
    number.negative = false;
    number.magnitude = 0;
  }
  return number;
}

std::strong_ordering CompareNumbers(const NumberText& a, const NumberText& b) {
  const int aSign = SignOf(a);
  const int bSign = SignOf(b);
  if (aSign != bSign || aSign == 0) return aSign <=> bSign;
  const std::strong_ordering magnitudes = CompareMagnitudes(a, b);
  // For two negative numbers the larger absolute value is the smaller number, so the order is
  // reversed.
  return aSign > 0 ? magnitudes : 0 <=> magnitudes;
}

std::optional<NumberValue> NumberValue::Of(std::string_view text) {
  const std::optional<NumberText> number = ParseNumberText(text);
  if (!number) return std::nullopt;
  NumberValue value;
  value.negative = number->negative;
  // The split is not kept: Text() hands all the digits back as lead with an empty tail, which
  // compares the same.
  value.digits = std::string(number->lead) + std::string(number->tail);
  value.magnitude = number->magnitude;
  return value;
}

bool IsNullNumber(std::string_view value) {
  return !value.empty() && value.find_first_not_of('*') == std::string_view::npos;
}

}  // namespace tabulon::dbf
