#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/ui.h"

namespace tabulon::ui {

// The items of an item string, up to the first empty item and at most `limit` of them.
std::vector<std::string> SplitItems(std::string_view items, size_t limit = 1000);
// Position (from 1) of the item's hot letter, its first capital A-Z; 0 when it has none.
int HotLetterPosition(std::string_view item);

// The label by which a key selects an item: "(F3)" for F3, "(Alt-E)" for Alt-E; empty for
// any other key. LabelKey reads it back.
std::string KeyLabel(int key);
// An item that a key selects: the name, a blank and the key's label; the name alone for a
// key without one.
std::string LabelledItem(std::string_view name, int key);

// The item a Menu box ended on.
struct MenuChoice {
  int index = 0;     // the chosen item's number from 1; 0 after Esc
  std::string item;  // its text; empty after Esc
  bool chosen() const { return index > 0; }
};

// Shows the item string as a Menu box at the text cursor and waits for a choice. A box
// that would not fit is centred or moved up; its frame always stays on the screen.
// Also sets the kit's ui.menuIndex, ui.menuItem and ui.exitKey (13 or 27), and ui.lastKey
// to Esc after Esc.
MenuChoice MenuBox(Ui& ui, std::string_view items, std::string_view title);
// The same over items given one by one, so that an item may hold a comma.
MenuChoice MenuBox(Ui& ui, std::vector<std::string> items, std::string_view title);

// Like MenuBox, but the box stays on the screen with its Window stack entry pushed, so
// that a further menu can open over it; the caller closes it with RestoreWindow.
MenuChoice MenuBoxKeptOpen(Ui& ui, std::string_view items, std::string_view title);

// The key a menu or legend item stands for, from its label; 0 for none. "(F3)" gives F3
// (a two-digit label the key of its first digit), "(Alt-G)" Alt-G, for any letter; an
// item with "=" gives Enter ("En..."), Ins ("I..."), Del ("d...") or Esc ("ES..." in
// either case), "+" or "-" for items starting with them; an item starting with "Q" quits
// with F10.
int LabelKey(std::string_view item);
// True for an item without a key that opens the "Cursor Navigation" menu ("...Navi...").
bool IsNavigationItem(std::string_view item);
// The key of a "Cursor Navigation" item: Home, End, PgDn or PgUp; 0 for the others.
int NavigationItemKey(std::string_view item);

// The Yes/No question: a Menu box "Yes,No" at row 12, column 35; yes only for "Yes".
bool AskYesNo(Ui& ui, std::string_view question);

}  // namespace tabulon::ui
