#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "browser/browser.h"
#include "platform/code_pages.h"

namespace tabulon::browser {

// The memo window: a framed box over rows 2-24, its text on rows 3-23, columns 2-79.
inline constexpr int MemoTopRow = 2;
inline constexpr int MemoBottomRow = ScreenRows - 1;
inline constexpr int MemoTextRows = MemoBottomRow - MemoTopRow - 1;  // 21
inline constexpr int MemoTextColumns = ScreenColumns - 2;            // 78

// The memo as the window's lines of cells (one byte each, shown in the table's code page),
// each at most width long. Lines end at CR LF, LF and a CR alone, and in the DOS code
// pages also at dBASE's soft return 0x8D 0x0A; a tab runs to the next column of 8; a
// longer line wraps after its last blank that fits, or at width when it has none. A UTF-8
// character's bytes always stay on one line.
std::vector<std::string> MemoLines(std::string_view memo, int width,
                                   platform::CodePage page = platform::CodePage::Cp437);

// A field's bytes as the window's lines: wrapped as a memo is, but every byte a cell of
// its own (a CR, LF or tab in a field is a byte of it, shown as the grid shows it), and
// the blanks after the last other byte left out.
std::vector<std::string> FieldLines(std::string_view bytes, int width,
                                    platform::CodePage page = platform::CodePage::Cp437);

// Alt-M: the memo of the current field of the current record, or the whole text of a
// field wider than the widest cell of the form, in a read-only window that scrolls with
// the cursor keys, PgUp, PgDn, Home and End and closes on Esc, giving back the screen
// under it. The text is shown in the table's code page. A memo that cannot be shown gives
// its message instead.
Next ShowMemo(Browser& browser);

}  // namespace tabulon::browser
