#include "ui/menu_box.h"

#include <algorithm>

#include "platform/key_codes.h"
#include "platform/text.h"

namespace tabulon::ui {

namespace {

constexpr int MaxMenuItems = 23;
constexpr int MaxMenuWidth = 78;

}  // namespace

std::string KeyLabel(int key) {
  if (key <= KeyF1 && key >= KeyF10) return "(F" + std::to_string(KeyF1 - key + 1) + ")";
  if (char letter = AltLetterOf(key)) return std::string("(Alt-") + letter + ")";
  return {};
}

std::string LabelledItem(std::string_view name, int key) {
  const std::string label = KeyLabel(key);
  return label.empty() ? std::string(name) : std::string(name) + " " + label;
}

std::vector<std::string> SplitItems(std::string_view items, size_t limit) {
  std::vector<std::string> list;
  size_t start = 0;
  while (list.size() < limit && start < items.size()) {
    size_t comma = items.find(',', start);
    if (comma == std::string_view::npos) comma = items.size();
    if (comma == start) break;  // an empty item ends the list
    list.emplace_back(items.substr(start, comma - start));
    start = comma + 1;
  }
  return list;
}

int HotLetterPosition(std::string_view item) {
  for (size_t i = 0; i < item.size(); ++i)
    if (item[i] >= 'A' && item[i] <= 'Z') return static_cast<int>(i) + 1;
  return 0;
}

namespace {

MenuChoice RunMenuBox(Ui& ui, std::vector<std::string> items, std::string_view title,
                      bool keepOpen) {
  Screen& screen = ui.screen();
  const ColourSet& colours = ui.colours();
  if (items.size() > MaxMenuItems) items.resize(MaxMenuItems);
  const int count = static_cast<int>(items.size());
  if (count == 0) {
    // Nothing to choose from: leave as if Esc had been pressed, drawing nothing.
    ui.menuIndex = 0;
    ui.menuItem.clear();
    ui.exitKey = KeyEsc;
    ui.lastKey = KeyEsc;
    // an empty entry keeps the caller's RestoreWindow paired
    if (keepOpen) screen.SaveWindow(1, 1, 0, 0);
    return {};
  }

  int m = static_cast<int>(title.size());
  for (const std::string& item : items) m = std::max(m, static_cast<int>(item.size()));
  m = std::min(m, MaxMenuWidth);

  int left = screen.cursorColumn();
  int top = screen.cursorRow();
  if (left + m > 80 || left < 2) left = (80 - m) / 2;
  if (top + count > 24) top = 12 - count / 2;
  // The frame lies one cell outside the items; keep it on the screen (23 items low on
  // the screen, or the widest box, would otherwise lose a border row or column).
  left = std::max(left, 2);
  top = std::max(top, 2);
  const int bottom = top + count - 1;
  const int right = left + m - 1;

  screen.SaveWindow(top - 1, left - 1, bottom + 1, right + 1);
  screen.DrawBox(top - 1, left - 1, bottom + 1, right + 1);
  // The hot letter's column of each item, 0 when it has none or it lies past the box.
  std::vector<int> hotColumn(count, 0);
  std::vector<char> hotLetter(count, 0);
  for (int i = 0; i < count; ++i) {
    const std::string& item = items[i];
    screen.PutText(std::string_view(item).substr(0, m), top + i, left, colours.text);
    int p = HotLetterPosition(item);
    if (p == 0) continue;
    hotLetter[i] = item[p - 1];
    if (p <= m) {
      hotColumn[i] = left + p - 1;
      screen.MarkHotLetter(top + i, hotColumn[i]);
    }
  }
  screen.PutText(title.substr(0, m), top - 1, left, colours.text);

  auto paintRow = [&](int i, uint8_t colour) {
    screen.PaintColour(top + i, left, top + i, right, colour);
    if (hotColumn[i] != 0) screen.MarkHotLetter(top + i, hotColumn[i]);
  };
  auto clock = [&] {
    if (m >= 8) screen.PutText(ui.clock().TimeOfDay(), bottom + 1, right - 7, colours.text);
  };

  int current = 0;
  int chosen = -1;  // index of the chosen item; -1 while undecided
  bool escaped = false;
  while (chosen < 0 && !escaped) {
    paintRow(current, colours.bar);
    int key = ui.WaitKey(clock);
    clock();
    paintRow(current, colours.text);

    std::string label;
    if (key == KeyUp || key == KeyLeft) {
      current = current == 0 ? count - 1 : current - 1;
    } else if (key == KeyDown || key == KeyRight) {
      current = current == count - 1 ? 0 : current + 1;
    } else if (key == KeyEsc) {
      escaped = true;
    } else if (key == KeyEnter) {
      chosen = current;
    } else if (key >= 48 && key <= 122) {
      const char letter = platform::UpperChar(static_cast<char>(key));
      for (int i = 0; i < count && chosen < 0; ++i)
        if (hotLetter[i] == letter) chosen = i;
    } else {
      label = KeyLabel(key);
    }
    if (!label.empty()) {
      for (int i = 0; i < count && chosen < 0; ++i)
        if (items[i].find(label) != std::string::npos) chosen = i;
    }
    screen.HideCursor();
  }

  if (escaped) {
    ui.exitKey = KeyEsc;
    ui.lastKey = KeyEsc;
    ui.menuIndex = 0;
    ui.menuItem.clear();
  } else {
    ui.exitKey = KeyEnter;
    ui.menuIndex = chosen + 1;
    ui.menuItem = items[chosen];
  }
  if (!keepOpen) screen.RestoreWindow();
  return MenuChoice{ui.menuIndex, ui.menuItem};
}

}  // namespace

MenuChoice MenuBox(Ui& ui, std::string_view items, std::string_view title) {
  return RunMenuBox(ui, SplitItems(items, MaxMenuItems), title, false);
}

MenuChoice MenuBox(Ui& ui, std::vector<std::string> items, std::string_view title) {
  return RunMenuBox(ui, std::move(items), title, false);
}

MenuChoice MenuBoxKeptOpen(Ui& ui, std::string_view items, std::string_view title) {
  return RunMenuBox(ui, SplitItems(items, MaxMenuItems), title, true);
}

bool AskYesNo(Ui& ui, std::string_view question) {
  ui.screen().PlaceCursor(12, 35);
  return MenuBox(ui, "Yes,No", question).index == 1;
}

int LabelKey(std::string_view item) {
  if (item.empty()) return 0;
  for (size_t at = item.find("(F"); at != std::string_view::npos; at = item.find("(F", at + 1)) {
    if (at + 2 >= item.size() || item[at + 2] < '0' || item[at + 2] > '9') continue;
    if (item[0] == 'Q') return KeyF10;
    // The scan code is the digit's character code + 10: "(F2" gives 50 + 10, F2's 60.
    return -(static_cast<uint8_t>(item[at + 2]) + 10);
  }
  if (size_t at = item.find("(Alt-"); at != std::string_view::npos && at + 5 < item.size()) {
    if (int key = KeyAlt(item[at + 5])) return key;
  }
  if (item.find('=') != std::string_view::npos) {
    int key = 0;
    // later rules override earlier ones
    if (item.starts_with("En")) key = KeyEnter;
    if (item[0] == 'I') key = KeyIns;
    if (item[0] == 'd') key = KeyDel;
    if (platform::Upper(item.substr(0, 2)) == "ES") key = KeyEsc;
    if (item[0] == '+' || item[0] == '-') key = static_cast<uint8_t>(item[0]);
    return key;
  }
  return 0;
}

bool IsNavigationItem(std::string_view item) {
  return LabelKey(item) == 0 && item.find("Navi") != std::string_view::npos;
}

int NavigationItemKey(std::string_view item) {
  if (item.starts_with("H")) return KeyHome;
  if (item.starts_with("E")) return KeyEnd;
  if (item.starts_with("pgD")) return KeyPgDn;
  if (item.starts_with("pgU")) return KeyPgUp;
  return 0;
}

}  // namespace tabulon::ui
