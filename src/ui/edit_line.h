#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/code_pages.h"
#include "ui/ui.h"

namespace tabulon::ui {

// What a line edit ended with.
struct LineEdit {
  std::string text;  // the edited text padded with blanks to the width; as passed after Esc
  int cursor = 0;    // the last cursor position (from 1), 0 after Esc
  // the ending key: KeyEnter, KeyEsc, KeyUp, KeyPgUp, KeyDown, KeyPgDn, or one of the
  // caller's endKeys
  int exitKey = 0;
  bool edited = false;  // a character was typed or deleted, or the edit started past 1
  bool escaped() const { return cursor == 0; }
  // The ending keys that keep the edited text.
  bool kept() const { return exitKey != KeyEsc; }
};

// How one line edit takes its text and keys.
struct LineOptions {
  // The text's code page: shown as its characters, and a typed character goes in as the
  // bytes the page stores it as (several in UTF-8, one cell each); one the page cannot
  // hold is refused with a beep.
  platform::CodePage page = platform::CodePage::Cp437;
  // The cells the field takes on the screen; 0 or more than the text's width: one per
  // byte. A narrower field scrolls sideways with the cursor.
  int visibleCells = 0;
  // Ctrl-V and then a key writes that key's byte as it is, a control character too.
  bool quotedInsert = false;
  // Control keys the calling screen uses: each ends the edit and is its exitKey, the text
  // as edited (for example Tab, Ctrl-Z of the browser).
  std::vector<int> endKeys = {};
  // A key handled as if typed first, before the field is shown: the character that starts
  // a field edit.
  int firstKey = 0;
};

// Edits the text in a field at the text cursor's position, starting with the cursor on
// position `cursor` (from 1); positions are bytes of the text. Also sets the kit's
// ui.exitKey (13, 27, 72/73/80/81 for Up/PgUp/Down/PgDn, or an end key's code),
// ui.lastKey and ui.lineEdited.
// A typed character replaces the one character at the cursor: the rest of the text moves
// right or left by the difference of their bytes, blanks filling the end or dropping off
// it (a character that would push other bytes off is refused with a beep). Left, Right,
// Backspace and Del step over and remove whole characters. Ctrl-Y and Ctrl-U clear the
// text; other control characters are refused with a beep.
LineEdit EditLine(Ui& ui, std::string_view text, int cursor, const LineOptions& options = {});

}  // namespace tabulon::ui
