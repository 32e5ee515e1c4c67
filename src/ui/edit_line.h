#pragma once

#include <string>
#include <string_view>

#include "platform/code_pages.h"
#include "ui/ui.h"

namespace tabulon::ui {

// What a line edit ended with.
struct LineEdit {
  std::string text;     // the edited text padded with blanks to the width; as passed after Esc
  int cursor = 0;       // the last cursor position (from 1), 0 after Esc
  int exitKey = 0;      // the ending key: KeyEnter, KeyEsc, KeyUp, KeyPgUp, KeyDown or KeyPgDn
  bool edited = false;  // a character was typed or deleted, or the edit started past 1
  bool escaped() const { return cursor == 0; }
  // The ending keys that keep the edited text.
  bool kept() const { return exitKey != KeyEsc; }
};

// Edits the text in a field as wide as the text, at the text cursor's position, starting
// with the cursor on position `cursor` (from 1). Also sets the kit's ui.exitKey (13, 27,
// or 72/73/80/81 for Up/PgUp/Down/PgDn), ui.lastKey and ui.lineEdited.
// The text is a table's bytes in the code page `page`: shown as its characters, and a
// typed character goes in as the bytes the page stores it as (several in UTF-8, one cell
// each); one the page cannot hold is refused with a beep.
LineEdit EditLine(Ui& ui, std::string_view text, int cursor,
                  platform::CodePage page = platform::CodePage::Cp437);

}  // namespace tabulon::ui
