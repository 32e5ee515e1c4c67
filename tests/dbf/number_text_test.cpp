/*
 * Checks which texts count as a number in a numeric field and how two such numbers compare. Blanks
 * and asterisks are not numbers, yet a field may hold them without a problem; comparison must stay
 * exact beyond what a double can hold.
 */
#include "dbf/number_text.h"

#include <gtest/gtest.h>

#include <string>

#include "dbf/format.h"

namespace tabulon::dbf {
namespace {

TEST(NumberText, ReadsWhatWritersStoreAndNothingElse) {
  // Blanks may stand only at the ends, a point needs a digit on at least one side, and an exponent
  // needs digits both before and after its e. The row with a zero byte gives its length, or the
  // string would stop at 12.
  struct Case {
    std::string text;
    bool number;
  } cases[] = {
      {"    12.50", true},
      {"12", true},
      {"  -3", true},
      {"+3  ", true},
      {"5.", true},
      {".5", true},
      {" 1.00000000000e+000", true},
      {"1.5E-3", true},
      {"2e10", true},
      {"-0.00", true},
      {"", false},
      {"     ", false},
      {".", false},
      {"-", false},
      {"- 5", false},
      {"1.2.3", false},
      {"1,5", false},
      {"1e", false},
      {"1e+", false},
      {"e5", false},
      {"1 2", false},
      {std::string("12\0", 3), false},
      {"**********", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseNumberText(c.text).has_value(), c.number) << '"' << c.text << '"';
  }
  // the check's rule: a number, or blanks; a field of asterisks is a null of its own
  FieldDescriptor field;
  // Byte 11 of a field descriptor is its type.
  field.bytes[11] = 'N';
  EXPECT_EQ(ValueProblem(field, " 1.00000000000e+000"), "");
  EXPECT_EQ(ValueProblem(field, "     "), "");
  EXPECT_EQ(ValueProblem(field, "*****"), "");
  // Asterisks fail the number rule itself; ValueProblem lets them through as a null.
  EXPECT_FALSE(FollowsRule(ValueRule::Number, "*****"));
  EXPECT_EQ(ValueProblem(field, "1,5"), "Not A Number");
  EXPECT_TRUE(IsNullNumber("*"));
  EXPECT_FALSE(IsNullNumber("** "));
  EXPECT_FALSE(IsNullNumber(""));
}

TEST(NumberText, ComparesValuesExactly) {
  // Zero equals zero whatever its sign or exponent, as in -0.00 and 0.0e99. The twenty-digit
  // exponent does not fit in 64 bits and must still rank above 1e400 rather than wrap.
  struct Case {
    std::string a;
    std::string b;
    int order;  // -1, 0, 1
  } cases[] = {
      {"   1000.00", "1000", 0},
      {"1.5e3", "   1500", 0},
      {" 1.00000000000e+000", "1", 0},
      {"-0.00", "0", 0},
      {"0.0e99", "-0", 0},
      {"0.00123", "1.23e-3", 0},
      {"1200", "1.2e3", 0},
      {"1200.5", "1200", 1},
      {"999.99", "1000", -1},
      {"-5", "-4", -1},
      {"-5", "3", -1},
      {"0", "-0.001", 1},
      {"0.1", "0.09", 1},
      {"100.5", "100.05", 1},
      // beyond a double's 17 digits
      {"12345678901234567891", "12345678901234567890", 1},
      {"1e400", "9e399", 1},
      {"-1e400", "-9e399", -1},
      {"1e-400", "0", 1},
      {"1e99999999999999999999", "1e400", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " against " + c.b);
    const auto a = ParseNumberText(c.a);
    const auto b = ParseNumberText(c.b);
    ASSERT_TRUE(a && b);
    const auto order = CompareNumbers(*a, *b);
    EXPECT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, c.order);
    // Swapping the operands must turn the sign and keep equality.
    const auto reverse = CompareNumbers(*b, *a);
    EXPECT_EQ(reverse < 0 ? -1 : reverse > 0 ? 1 : 0, -c.order);
    const auto kept = NumberValue::Of(c.b);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(CompareNumbers(*a, kept->Text()) == order) << "kept beyond its text";
  }
}

}  // namespace
}  // namespace tabulon::dbf
