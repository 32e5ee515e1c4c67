#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/ui.h"

namespace tabulon::ui {

// The layout a Pick list computes once per call.
struct PickLayout {
  int n = 0;                                     // items
  int w = 0;                                     // cell width
  int R = 0;                                     // rows per column
  int C = 0;                                     // columns
  int V = 0;                                     // columns visible at once
  int top = 0, left = 0, bottom = 0, right = 0;  // the box
};
// At least one column is visible, however wide the items are; a cell is at most 78
// wide, so the box always fits the screen and longer items are cut.
PickLayout ComputePickLayout(const std::vector<std::string>& items, std::string_view title);

// Shows the items (up to the first empty one) in a framed box and lets the user choose.
// Returns the chosen item (from 1) on Enter; -1 on Esc or for an empty list;
// -(cur + 2) for F2..F10, Ins or Del on item cur, with the key's scan code in ui.lastKey.
// initialItem: in, the item the bar starts on (1..n, else 1); set to 1 whenever the bar
// jumps to the first item by Home or by wrapping.
int PickList(Ui& ui, const std::vector<std::string>& items, std::string_view title,
             int& initialItem);

}  // namespace tabulon::ui
