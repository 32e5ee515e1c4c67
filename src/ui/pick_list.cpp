/*
 * Lets the user choose an item from a framed list by keyboard. PickList gets the box from
 * ComputePickLayout, answers an empty list, and a lone item unless told otherwise, without
 * drawing, and hands the rest to a Pick. Its Run saves the screen under the box, draws a page and
 * turns keys into moves until one ends the list. The layout stays fixed; the moves change the
 * bar's item and the first visible column (several columns) or first shown item (one column). A
 * move repaints two cells if its target is visible, else the whole page, and has to leave the
 * bar's item on the page.
 */
#include "ui/pick_list.h"

#include <algorithm>
#include <optional>

#include "platform/key_codes.h"
#include "platform/text.h"
#include "ui/menu_box.h"
#include "ui/prompts.h"

namespace tabulon::ui {

namespace {

constexpr int ClockWidth = 8;
constexpr char Line = static_cast<char>(BoxHorizontal);

// The last entry stands for no single key: NavigationItemKey gives 0 for it, so choosing it only
// leads back to the list.
constexpr std::string_view NavigationItems = "Home=First,End=Last,pgUp,pgDn,->\x18\x19<-";

// Stopping at the first empty item also means that TypeAhead may read the first character of each
// counted item.
int ItemCount(const std::vector<std::string>& items) {
  int n = 0;
  while (n < static_cast<int>(items.size()) && !items[n].empty()) ++n;
  return n;
}

// Keeps references to the items, the options and the caller's initialItem, so these have to
// outlive it; the layout is copied.
class Pick {
 public:
  Pick(Ui& ui, const std::vector<std::string>& items, const PickLayout& layout, int& initialItem,
       const PickOptions& options)
      : ui_(ui),
        screen_(ui.screen()),
        items_(items),
        p_(layout),
        initialItem_(initialItem),
        options_(options) {}

  PickOutcome Run(std::string_view title);

 private:
  // Items run down the columns: with R = 15, items 1 to 15 are in column 1 and item 16 starts
  // column 2.
  int ColumnOf(int k) const { return (k - 1) / p_.R + 1; }
  // With one visible column the page is R items from start_, which need not be the top of a layout
  // column.
  bool Visible(int k) const {
    if (p_.V > 1) return ColumnOf(k) >= first_ && ColumnOf(k) <= first_ + p_.V - 1;
    return k >= start_ && k <= start_ + p_.R - 1;
  }
  // Gives a cell of the box only for a visible item, so scroll before asking.
  int RowOf(int k) const {
    return p_.V > 1 ? p_.top + 1 + (k - 1) % p_.R : p_.top + 1 + (k - start_);
  }
  int XOf(int k) const {
    return p_.V > 1 ? p_.left + 1 + (ColumnOf(k) - first_) * (p_.w + 1) : p_.left + 1;
  }

  // Numbers past the last item give blanks, which wipe what an earlier page left in a part-filled
  // column.
  std::string Cell(int k) const {
    std::string cell = k >= 1 && k <= p_.n ? items_[k - 1] : "";
    cell.resize(p_.w, ' ');
    return cell;
  }
  // The whole cell is written first; the leading table bytes are then written over it in their
  // code page.
  void PutCell(int k, int row, int x, uint8_t colour) {
    const std::string cell = Cell(k);
    screen_.PutText(cell, row, x, colour);
    if (k >= 1 && k <= options_.tableTextItems) {
      const size_t columns = std::min(cell.size(), static_cast<size_t>(options_.tableTextColumns));
      screen_.PutTableText(cell.substr(0, columns), row, x, colour, options_.tableTextPage);
    }
  }
  void DrawItem(int k) {
    const ColourSet& colours = ui_.colours();
    PutCell(k, RowOf(k), XOf(k), k == cur_ ? colours.bar : colours.text);
  }
  bool EndKey(int key) const {
    return std::find(options_.endKeys.begin(), options_.endKeys.end(), key) !=
           options_.endKeys.end();
  }
  void DrawPage();
  // cur_ changes before the old item is redrawn, because DrawItem picks the bar colour by
  // comparing with it. Both items have to be on the shown page.
  void MoveBar(int k) {
    int old = cur_;
    cur_ = k;
    DrawItem(old);
    DrawItem(cur_);
  }
  // Shows the page starting at column `first` (several columns) or at item `start` (one
  // column) with the bar on item k.
  void ShowColumns(int first, int k) {
    first_ = first;
    cur_ = k;
    DrawPage();
  }
  void ShowItems(int start, int k) {
    start_ = start;
    cur_ = k;
    DrawPage();
  }

  void FirstItem();
  void LastItem();
  void NextItem();
  void PreviousItem();
  void NextColumn();
  void PreviousColumn();
  void PageUp();
  void PageDown();
  void GoToItem(int k);
  void TypeAhead(int key);
  // The F1 help menu; returns the key its chosen item stands for, 0 for none.
  int HelpKey();

  void Clock() {
    // The clock needs 8 cells of the bottom border between the corners.
    if (p_.right - p_.left - 1 < ClockWidth) return;
    screen_.PutText(ui_.clock().TimeOfDay(), p_.bottom, p_.right - ClockWidth, ui_.colours().text);
  }
  void PositionIndicator() {
    // The trailing line characters cover the end of a longer earlier text, as when "10/12" becomes
    // "9/12".
    std::string text = std::to_string(cur_) + "/" + std::to_string(p_.n) + std::string(4, Line);
    // kept on the bottom border, which the box's saved rectangle covers
    text.resize(std::min<size_t>(text.size(), std::max(p_.right - p_.left - 1, 0)));
    screen_.PutText(text, p_.bottom, p_.left + 1, ui_.colours().frame);
  }

  Ui& ui_;
  Screen& screen_;
  const std::vector<std::string>& items_;
  const PickLayout p_;
  int& initialItem_;
  const PickOptions& options_;
  int cur_ = 1;
  int first_ = 1;  // first visible column, several columns
  int start_ = 1;  // first shown item, one column
};

void Pick::DrawPage() {
  const ColourSet& colours = ui_.colours();
  if (p_.V > 1) {
    for (int c = first_; c < first_ + p_.V; ++c)
      for (int r = 1; r <= p_.R; ++r) {
        int k = (c - 1) * p_.R + r;
        int row = p_.top + r;
        int x = p_.left + 1 + (c - first_) * (p_.w + 1);
        PutCell(k, row, x, k == cur_ ? colours.bar : colours.text);
      }
    if (p_.V < p_.C) {
      // The label ends just before the right corner. When a shorter one follows a longer one, the
      // cells left over hold its leading line characters, so the border stays whole.
      std::string range = std::string(2, Line) + std::to_string(first_) + " to " +
                          std::to_string(first_ + p_.V - 1) + " of " + std::to_string(p_.C);
      screen_.PutText(range, p_.top, p_.right - static_cast<int>(range.size()), colours.text);
    }
    return;
  }
  for (int r = 0; r < p_.R; ++r) {
    int k = start_ + r;
    PutCell(k, p_.top + 1 + r, p_.left + 1, k == cur_ ? colours.bar : colours.text);
  }
}

void Pick::FirstItem() {
  initialItem_ = 1;
  if (p_.V > 1) {
    if (first_ == 1)
      MoveBar(1);
    else
      ShowColumns(1, 1);
  } else {
    ShowItems(1, 1);
  }
}

// With several columns the last V become visible: for C = 5 and V = 3 the page starts at column 3.
void Pick::LastItem() {
  if (p_.V > 1) {
    if (Visible(p_.n))
      MoveBar(p_.n);
    else
      ShowColumns(p_.C - p_.V + 1, p_.n);
  } else {
    ShowItems(p_.n - p_.R + 1, p_.n);
  }
}

void Pick::NextItem() {
  if (cur_ == p_.n) return FirstItem();
  int k = cur_ + 1;
  if (Visible(k)) return MoveBar(k);
  // The item's column becomes the rightmost visible one, so the page moves by a single column.
  if (p_.V > 1) return ShowColumns(ColumnOf(k) - p_.V + 1, k);
  ShowItems(start_ + 1, k);
}

void Pick::PreviousItem() {
  if (cur_ == 1) return LastItem();
  int k = cur_ - 1;
  if (Visible(k)) return MoveBar(k);
  if (p_.V > 1) return ShowColumns(ColumnOf(k), k);
  ShowItems(start_ - 1, k);
}

// Steps to the next item instead when there is no item beside the bar: with 23 items in rows of
// 10, item 14 would lead to 24, so the bar goes to 15.
void Pick::NextColumn() {
  if (p_.V == 1 || ColumnOf(cur_) == p_.C || cur_ + p_.R > p_.n) return NextItem();
  int k = cur_ + p_.R;
  if (Visible(k)) return MoveBar(k);
  ShowColumns(ColumnOf(k) - p_.V + 1, k);
}

void Pick::PreviousColumn() {
  if (p_.V == 1 || ColumnOf(cur_) == 1) return PreviousItem();
  int k = cur_ - p_.R;
  if (Visible(k)) return MoveBar(k);
  ShowColumns(ColumnOf(k), k);
}

// With several columns this goes to the top of the bar's own column and never scrolls. With one
// column the bar keeps its row while a full page fits above.
void Pick::PageUp() {
  if (p_.V > 1) return MoveBar((ColumnOf(cur_) - 1) * p_.R + 1);
  if (start_ - p_.R >= 1) return ShowItems(start_ - p_.R, cur_ - p_.R);
  ShowItems(1, 1);
}

void Pick::PageDown() {
  if (p_.V > 1) return MoveBar(std::min(ColumnOf(cur_) * p_.R, p_.n));
  int below = start_ + p_.R;
  // Near the end the last full page is shown instead: with n = 47, R = 10 and start_ = 31, 41 + 10
  // is not below 47, so LastItem shows 38 to 47.
  if (below + p_.R < p_.n) return ShowItems(below, cur_ + p_.R);
  LastItem();
}

void Pick::GoToItem(int k) {
  if (Visible(k)) return MoveBar(k);
  int c = ColumnOf(k);
  // The first column is held at C - V + 1 at most, so that no empty columns show on the right.
  if (p_.V > 1) return ShowColumns(std::min(c, p_.C - p_.V + 1), k);
  ShowItems((c - 1) * p_.R + 1, k);
}

// Compares the first letter or digit of each item, so "(3) Sales" answers to 3. An item with
// neither yields its first character, which no key passed by Run matches.
void Pick::TypeAhead(int key) {
  const char letter = platform::UpperChar(static_cast<char>(key));
  auto initial = [&](int k) {
    const std::string& item = items_[k - 1];
    for (char c : item) {
      if (c >= '0' && c <= '9') return c;
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return platform::UpperChar(c);
    }
    return item[0];
  };
  // The search starts after the bar, so repeating a key walks through the matches; the second pass
  // wraps round and may end on the bar's own item.
  int from = cur_ == p_.n ? 1 : cur_ + 1;
  for (int k = from; k <= p_.n; ++k)
    if (initial(k) == letter) return GoToItem(k);
  if (from != 1)
    for (int k = 1; k <= p_.n; ++k)
      if (initial(k) == letter) return GoToItem(k);
  ui_.Beep();
}

int Pick::HelpKey() {
  // The help menu stays open under the navigation menu: three boxes on the stack.
  screen_.PlaceCursor(RowOf(cur_) + 2, XOf(cur_) + 2);
  int key = 0;
  if (const MenuChoice help = MenuBoxKeptOpen(ui_, ui_.currentLegend, "Options:"); help.chosen()) {
    key = LabelKey(help.item);
    if (IsNavigationItem(help.item)) {
      screen_.PlaceCursor(RowOf(cur_) + 3, p_.left + (p_.right - p_.left) / 2);
      const MenuChoice navigation = MenuBox(ui_, NavigationItems, "Cursor Navigation");
      key = navigation.chosen() ? NavigationItemKey(navigation.item) : 0;
    }
  }
  // Closes the kept-open help menu, after Esc as well; without it Run's own RestoreWindow would
  // take the wrong entry off the stack.
  screen_.RestoreWindow();
  return key;
}

// SaveWindow here and RestoreWindow at the end form a pair, and each box opened in between has to
// be closed before the loop ends.
PickOutcome Pick::Run(std::string_view title) {
  const ColourSet& colours = ui_.colours();
  screen_.HideCursor();
  screen_.SaveWindow(p_.top, p_.left, p_.bottom, p_.right + 1);
  screen_.DrawBox(p_.top, p_.left, p_.bottom, p_.right);
  // A title wider than the visible columns is cut at the frame, so that nothing is
  // left on the screen outside the saved rectangle.
  screen_.PutText(title.substr(0, std::max(p_.right - p_.left - 1, 0)), p_.top, p_.left + 1,
                  colours.text);
  DrawPage();
  if (initialItem_ >= 1 && initialItem_ <= p_.n) GoToItem(initialItem_);

  std::optional<PickOutcome> result;
  int pending = 0;  // a key made from a help menu item, handled as if typed
  while (!result) {
    int key = pending;
    pending = 0;
    if (key == 0) {
      key = ui_.WaitKey([this] { Clock(); });
      Clock();
    }
    ui_.lastKey = LastKeyOf(key);

    if (key == KeyEnter) {
      result = PickOutcome::Chose(cur_);
    } else if (key == KeyEsc) {
      // The codes fall from F2 to F10, hence the reversed range. As endKeys are tested before the
      // moves and letters, an arrow or letter among them ends the list; Enter and Esc keep their
      // meaning.
      result = PickOutcome::Escaped();
    } else if ((key <= KeyF2 && key >= KeyF10) || key == KeyIns || key == KeyDel || EndKey(key)) {
      result = PickOutcome::EndedBy(key, cur_);
    } else if (key == KeyF1) {
      pending = HelpKey();
    } else if (key == KeyDown || key == ' ') {
      NextItem();
    } else if (key == KeyUp) {
      PreviousItem();
    } else if (key == KeyRight || key == KeyTab) {
      NextColumn();
    } else if (key == KeyLeft || key == KeyShiftTab) {
      PreviousColumn();
    } else if (key == KeyHome) {
      FirstItem();
    } else if (key == KeyEnd) {
      LastItem();
    } else if (key == KeyPgUp) {
      PageUp();
    } else if (key == KeyPgDn) {
      PageDown();
    } else if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') ||
               (key >= 'a' && key <= 'z')) {
      TypeAhead(key);
    }
    // Skipped while a help menu key is pending, since that key may still move the bar or end the
    // list.
    if (!result && pending == 0) PositionIndicator();
  }

  screen_.RestoreWindow();
  screen_.PlaceCursor(RowOf(cur_), XOf(cur_));
  screen_.HideCursor();
  return *result;
}

}  // namespace

// An empty list returns early with R and C still 0, before anything divides by them.
PickLayout ComputePickLayout(const std::vector<std::string>& items, std::string_view title) {
  PickLayout p;
  p.n = ItemCount(items);
  if (p.n == 0) return p;
  for (int i = 0; i < p.n; ++i) p.w = std::max(p.w, static_cast<int>(items[i].size()));
  if (p.n <= 20) {
    p.R = p.n;
  } else {
    p.R = 10;
    // Takes the tallest column from 20 down to 10 that leaves no gaps: 45 items give 3 columns of
    // 15. When none divides evenly, 10 rows stay and the last column is part filled: 47 items give
    // 5 columns.
    for (int r = 20; r >= 10; --r)
      if (p.n % r == 0) {
        p.R = r;
        break;
      }
  }
  p.C = (p.n + p.R - 1) / p.R;
  // The cells widen until all columns together hold the title: 30 characters over 3 columns need w
  // = 10. Fewer columns may be visible, so Run still cuts the title.
  const int titleLength = static_cast<int>(platform::Trim(title).size());
  while (titleLength > p.w * p.C) ++p.w;
  // A cell wider than 78 would put the box partly off the screen, where writes run on
  // into the rows around it; longer items and titles are cut at the frame instead.
  p.w = std::min(p.w, MaxPickCellWidth);
  // Columns wider than the screen would leave no column visible; one is always shown.
  p.V = std::clamp(75 / (p.w + 2), 1, p.C);
  // Centred on row 12: 20 rows give a frame from row 2 to 23. At w = 78 with one column, left is 1
  // and right 80, exactly the screen width.
  p.top = 12 - p.R / 2;
  p.left = 40 - ((p.w + 1) * p.V) / 2;
  p.bottom = p.top + p.R + 1;
  p.right = p.left + (p.w + 1) * p.V;
  return p;
}

PickOutcome PickList(Ui& ui, const std::vector<std::string>& items, std::string_view title,
                     int& initialItem, PickOptions options) {
  const PickLayout layout = ComputePickLayout(items, title);
  if (layout.n == 0) return PickOutcome::Escaped();
  // A lone item is chosen at once, unless the last key was Left or Right.
  if (layout.n == 1 && !options.showSingleItem && ui.lastKey != 75 && ui.lastKey != 77)
    return PickOutcome::Chose(1);
  Pick pick(ui, items, layout, initialItem, options);
  // The title is trimmed as it was for the layout, so the measured and the shown length agree.
  return pick.Run(platform::Trim(title));
}

}  // namespace tabulon::ui
