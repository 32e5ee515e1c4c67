#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/code_pages.h"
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
// The widest cell of a Pick list: its box fits the screen.
inline constexpr int MaxPickCellWidth = 78;
// At least one column is visible, however wide the items are; a cell is at most 78
// wide, so the box always fits the screen and longer items are cut.
PickLayout ComputePickLayout(const std::vector<std::string>& items, std::string_view title);

// How a Pick list ended.
struct PickOutcome {
  enum class Kind { Chosen, Escaped, Key };
  Kind kind = Kind::Escaped;
  int item = 0;  // Chosen and Key: the item under the bar (from 1)
  int key = 0;   // Key: the key that ended the list, F2..F10, Ins, Del or one of endKeys

  static PickOutcome Chose(int item) { return {Kind::Chosen, item, 0}; }
  static PickOutcome Escaped() { return {}; }
  static PickOutcome EndedBy(int key, int item) { return {Kind::Key, item, key}; }
  bool chosen() const { return kind == Kind::Chosen; }
  bool escaped() const { return kind == Kind::Escaped; }
};

struct PickOptions {
  // Show a one-item list too, instead of choosing its item at once.
  bool showSingleItem = false;
  // Further keys that end the list like F2..F10, on the item under the bar.
  std::vector<int> endKeys = {};
  // Items 1..tableTextItems begin with tableTextColumns bytes of a table's text (field
  // names), shown as the characters of tableTextPage.
  int tableTextItems = 0;
  int tableTextColumns = 0;
  platform::CodePage tableTextPage = platform::CodePage::Cp437;
};

// Shows the items (up to the first empty one) in a framed box and lets the user choose:
// Enter chooses the item under the bar; Esc, and an empty list, escape; F2..F10, Ins and
// Del end the list on the item under the bar. The kit's ui.lastKey keeps the last key.
// initialItem: in, the item the bar starts on (1..n, else 1); set to 1 whenever the bar
// jumps to the first item by Home or by wrapping.
PickOutcome PickList(Ui& ui, const std::vector<std::string>& items, std::string_view title,
                     int& initialItem, PickOptions options = {});

}  // namespace tabulon::ui
