#pragma once

#include <string>

#include "platform/cell_grid.h"

namespace tabulon::testing {

// What the in-memory grid shows, as text. Rows and columns count from 1.

// The text with trailing blanks removed.
std::string TrimRight(std::string text);
// The row decoded through the CP437 table, trailing blanks removed.
std::string TrimmedRow(const platform::CellGrid& grid, int row);
// The CP437 bytes of count cells from (row, col), undecoded: one byte per column.
std::string CellBytes(const platform::CellGrid& grid, int row, int col, int count);
// count cells from (row, col) decoded through the CP437 table.
std::string CellText(const platform::CellGrid& grid, int row, int col, int count);
// The attribute of the row's columns first..last when they all have one; else -1.
int SpanAttr(const platform::CellGrid& grid, int row, int first, int last);
// Every row decoded, one per line.
std::string ScreenText(const platform::CellGrid& grid);
// True when some row holds the text.
bool ScreenShows(const platform::CellGrid& grid, const std::string& text);

}  // namespace tabulon::testing
