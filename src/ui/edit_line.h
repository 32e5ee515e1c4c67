#pragma once

#include <string>

#include "ui/ui.h"

namespace tabulon::ui {

// Edits the text in place in a field as wide as the text, at the text cursor's position.
// cursor: in, the starting position (from 1); out, the last position, or 0 after Esc.
// Sets ui.exitKey (13, 27, or 72/73/80/81 for Up/PgUp/Down/PgDn), ui.lastKey and ui.lineEdited.
// Returns the edited text padded with blanks to the width (the text as passed after Esc).
std::string EditLine(Ui& ui, std::string& text, int& cursor);

}  // namespace tabulon::ui
