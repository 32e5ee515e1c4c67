#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/edit_line.h"
#include "ui/ui.h"

namespace tabulon::ui {

// A one-line message centred on row 12 for the given seconds, then removed. A text too
// wide for the screen shows its first 78 characters; the timed message keeps the whole text.
// The text may be in a code page (a file name in the names' one): its characters are shown.
void MessageBox(Ui& ui, std::string_view text, int seconds,
                platform::CodePage page = platform::CodePage::Cp437);

// The line edit's result: the edited text padded to the value's width (the value after
// Esc), the cursor when the edit ended (from 1; 0 after Esc), the ending key.
using InputAnswer = LineEdit;
// The prompt on the top border of a box around a line edit of the value, in the code page
// and with the keys the options give; a value wider than 78 cells scrolls in the box.
InputAnswer InputBox(Ui& ui, std::string_view prompt, std::string_view value, int row, int col,
                     LineOptions options = {});

// Text + " - Hit A Key To Continue" as the status line on row 25; waits for any key.
void PressAnyKey(Ui& ui, std::string_view text);

// The text with the codes of its characters beneath it; waits for any key.
void ShowHexCodes(Ui& ui, std::string_view text, int row, int col);
void ShowDecimalCodes(Ui& ui, std::string_view text, int row, int col);

// Writes the text, made exactly 9 characters long, into the next slot of the running list.
void ColumnLog(Ui& ui, std::string_view text, uint8_t colour);
void ResetColumnLog(Ui& ui);

}  // namespace tabulon::ui
