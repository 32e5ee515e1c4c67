#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/ui.h"

namespace tabulon::ui {

// A one-line message centred on row 12 for the given seconds, then removed. A text too
// wide for the screen shows its first 78 characters; the timed message keeps the whole text.
void MessageBox(Ui& ui, std::string_view text, int seconds);

struct InputAnswer {
  std::string text;  // the edited text padded to the value's width, or the value after Esc
  int cursor = 0;    // the editor's cursor when the edit ended (from 1), 0 after Esc
  bool escaped() const { return cursor == 0; }
};
// The prompt on the top border of a box around a line edit of the value.
InputAnswer InputBox(Ui& ui, std::string_view prompt, std::string_view value, int row, int col);

// Text + " - Hit A Key To Continue" as the status line on row 25; waits for any key.
void PressAnyKey(Ui& ui, std::string_view text);

// The text with the codes of its characters beneath it; waits for any key.
void ShowHexCodes(Ui& ui, std::string_view text, int row, int col);
void ShowDecimalCodes(Ui& ui, std::string_view text, int row, int col);

// Writes the text, made exactly 9 characters long, into the next slot of the running list.
void ColumnLog(Ui& ui, std::string_view text, uint8_t colour);
void ResetColumnLog(Ui& ui);

// 1234567 gives "1,234,567". Negative numbers keep their sign: -1234 gives "-1,234".
std::string GroupThousands(int64_t n);

// Text helpers: trimming removes blanks and NULs.
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
std::string Trim(std::string_view text);
// The part of a file name before its first "." (the whole name when it has none).
std::string BaseName(std::string_view fileName);
// Letters a-z to capitals; every other byte stays.
std::string Upper(std::string_view text);
// A typed number: leading blanks skipped, an optional sign, the digits up to the first
// other character; no digits give 0. Saturates instead of overflowing.
int64_t ReadNumber(std::string_view text);
// A number in messages: decimal with one leading blank when not negative.
std::string MessageNumber(int64_t n);

}  // namespace tabulon::ui
