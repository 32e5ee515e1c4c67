/*
 * Checks the text helpers against literal inputs and the exact results expected, edge values
 * included. Each test calls the functions directly and shares no state with the others, so their
 * order is free. The case tables pass the input to the failure message, which tells which row
 * broke.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace tabulon::platform {
namespace {

TEST(GroupThousands, CommaBeforeEveryThreeDigits) {
  struct Case {
    int64_t n;
    const char* text;
  } cases[] = {{0, "0"},
               {999, "999"},
               {1000, "1,000"},
               {123456, "123,456"},
               {1234567, "1,234,567"},
               {-999, "-999"},
               {-1234, "-1,234"},
               {std::numeric_limits<int64_t>::max(), "9,223,372,036,854,775,807"},
               {std::numeric_limits<int64_t>::min(), "-9,223,372,036,854,775,808"}};
  // The lowest int64_t has no positive counterpart, so grouping must not depend on negating the
  // number within its own type.
  for (const Case& c : cases) EXPECT_EQ(GroupThousands(c.n), c.text) << c.n;
}

TEST(TextHelpers, TrimBaseNameUpper) {
  // The explicit length keeps the embedded NULs. Blanks and NULs both go from the ends, while the
  // blank inside AB C stays.
  const std::string padded(" \0AB C\0 \0", 9);
  EXPECT_EQ(TrimLeft(padded), std::string("AB C\0 \0", 7));
  EXPECT_EQ(TrimRight(padded), std::string(" \0AB C", 6));
  EXPECT_EQ(Trim(padded), "AB C");
  EXPECT_EQ(Trim("  \0 "), "");
  EXPECT_EQ(Trim("\tX\t"), "\tX\t");

  struct Case {
    const char* name;
    const char* base;
  } names[] = {{"ORDERS.DBF", "ORDERS"}, {"a.b.c", "a"}, {"NOEXT", "NOEXT"}, {".hidden", ""}};
  for (const Case& c : names) EXPECT_EQ(BaseName(c.name), c.base) << c.name;

  EXPECT_EQ(Upper("abz ABZ 09 {}`@ \x82\xe9"), "ABZ ABZ 09 {}`@ \x82\xe9");
}

TEST(TextHelpers, ReadNumber) {
  struct Case {
    const char* text;
    int64_t n;
  } cases[] = {{"25", 25},
               {"   7", 7},
               {"-3x", -3},
               {"+12 34", 12},
               {"abc", 0},
               {"", 0},
               {"- 5", 0},
               {"\t5", 0},
               {"007", 7},
               {"99999999999999999999", std::numeric_limits<int64_t>::max()},
               {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
               {"-99999999999999999999", std::numeric_limits<int64_t>::min()}};
  // Only blanks may precede the number, so a tab gives 0, and a sign must touch its digit. Values
  // out of range stop at the nearest int64_t limit.
  for (const Case& c : cases) EXPECT_EQ(ReadNumber(c.text), c.n) << '"' << c.text << '"';
}

TEST(TextHelpers, MessageNumberHasALeadingBlankUnlessNegative) {
  EXPECT_EQ(MessageNumber(3), " 3");
  EXPECT_EQ(MessageNumber(0), " 0");
  EXPECT_EQ(MessageNumber(-3), "-3");
  EXPECT_EQ("Count=" + MessageNumber(1234567), "Count= 1234567");
}

TEST(TextHelpers, LittleEndianFields) {
  std::array<uint8_t, 8> bytes{};
  WriteLe16(bytes, 1, 0xBEEF);
  WriteLe32(bytes, 3, 0x12345678);
  // Bytes 0 and 7 stay zero: each write touches just its own two or four bytes, low byte first.
  EXPECT_EQ(bytes, (std::array<uint8_t, 8>{0, 0xEF, 0xBE, 0x78, 0x56, 0x34, 0x12, 0}));
  EXPECT_EQ(ReadLe16(bytes, 1), 0xBEEF);
  EXPECT_EQ(ReadLe32(bytes, 3), 0x12345678u);
}

}  // namespace
}  // namespace tabulon::platform
