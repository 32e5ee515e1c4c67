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

// The Alt-letter table: the letter of an Alt key code (0 when the key has none in the
// table), and the key code of Alt plus one of the table's letters (0 for any other).
char AltLetterOf(int keyCode);
int AltLetterKey(char letter);

// Shows the item string as a Menu box at the text cursor and waits for a choice. A box
// that would not fit is centred or moved up; its frame always stays on the screen.
// Returns the chosen item's number from 1, or 0 after Esc; sets ui.menuIndex,
// ui.menuItem and ui.exitKey (13 or 27), and ui.lastKey to Esc after Esc.
int MenuBox(Ui& ui, std::string_view items, std::string_view title);

// Like MenuBox, but the box stays on the screen with its Window stack entry pushed, so
// that a further menu can open over it; the caller closes it with RestoreWindow.
int MenuBoxKeptOpen(Ui& ui, std::string_view items, std::string_view title);

// The Yes/No question: a Menu box "Yes,No" at row 12, column 35; yes only for "Yes".
bool AskYesNo(Ui& ui, std::string_view question);

}  // namespace tabulon::ui
