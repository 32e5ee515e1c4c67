/*
 * Checks the edges of the 25 by 80 character grid, and the mapping between code page 437 and
 * Unicode in both directions.
 */
#include "platform/cell_grid.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace tabulon::platform {
namespace {

TEST(CellGrid, OffGridWritesAreDropped) {
  CellGrid grid;
  grid.Set(0, 1, 'X', 1);
  grid.Set(26, 1, 'X', 1);
  grid.Set(1, 81, 'X', 1);
  grid.Set(25, 80, 'Z', 9);
  EXPECT_EQ(grid.Char(25, 80), 'Z');
  // Rows count from 1, so row 0 reads as 0, not as the blank of an unwritten cell.
  EXPECT_EQ(grid.Char(0, 1), 0);
  EXPECT_EQ(grid.RowText(1), std::string(80, ' '));
}

TEST(Cp437, GlyphsOfBoxAndControlCodes) {
  EXPECT_STREQ(Cp437ToUtf8(0xB3), "\u2502");
  EXPECT_STREQ(Cp437ToUtf8(0xC4), "\u2500");
  EXPECT_STREQ(Cp437ToUtf8(0xBA), "\u2551");
  EXPECT_STREQ(Cp437ToUtf8(0xD6), "\u2553");
  EXPECT_STREQ(Cp437ToUtf8(0x01), "\u263A");
  EXPECT_STREQ(Cp437ToUtf8(0x00), " ");
  EXPECT_EQ(UnicodeToCp437(U'\u00E9'), 0x82);
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1);
}

}  // namespace
}  // namespace tabulon::platform
