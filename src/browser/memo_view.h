#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "browser/browser.h"

namespace tabulon::browser {

// The memo window: a framed box over rows 2-24, its text on rows 3-23, columns 2-79.
inline constexpr int MemoTopRow = 2;
inline constexpr int MemoBottomRow = ScreenRows - 1;
inline constexpr int MemoTextRows = MemoBottomRow - MemoTopRow - 1;  // 21
inline constexpr int MemoTextColumns = ScreenColumns - 2;            // 78

// The memo's bytes as screen cells, code page 437: the one place where a memo's bytes
// become what the screen shows.
std::string MemoCells(std::string_view bytes);

// The memo as the window's lines of cells, each at most width long. Lines end at CR LF,
// LF, a CR alone and dBASE's soft return 0x8D 0x0A; a tab runs to the next column of 8;
// a longer line wraps after its last blank that fits, or at width when it has none.
std::vector<std::string> MemoLines(std::string_view memo, int width);

// Alt-M: the memo of the current field of the current record in a read-only window that
// scrolls with the cursor keys, PgUp, PgDn, Home and End and closes on Esc, giving back
// the screen under it. A memo that cannot be shown gives its message instead.
Next ShowMemo(Browser& browser);

}  // namespace tabulon::browser
