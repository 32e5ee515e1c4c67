#include "ui/screen.h"

#include <gtest/gtest.h>

#include "ui_rig.h"

namespace tabulon::ui::testing {
namespace {

// Past the nominal 30 entries the stack grows, so a 31st pop-up still gets its
// cells back and the screen ends exactly as it began.
TEST(WindowStack, ThirtyOneNestedSavesAndRestoresLeaveTheScreenAsItWas) {
  Rig rig;
  rig.FillPattern();
  const auto before = rig.Snapshot();
  Screen& screen = rig.ui.screen();
  for (int depth = 1; depth <= 31; ++depth) {
    // each box overlaps the one under it, and the first reaches off the screen
    int top = depth % 12, left = depth * 2 - 1;
    screen.SaveWindow(top, left, top + 12, left + 20);
    screen.DrawBox(top, left, top + 12, left + 20);
    screen.PutText(std::to_string(depth), top + 1, left + 1, 27);
  }
  EXPECT_EQ(screen.windowDepth(), 31);
  for (int depth = 31; depth >= 1; --depth) screen.RestoreWindow();
  EXPECT_EQ(screen.windowDepth(), 0);
  EXPECT_EQ(rig.Snapshot(), before);
}

}  // namespace
}  // namespace tabulon::ui::testing
