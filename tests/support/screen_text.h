#pragma once

#include <string>
#include <vector>

#include "platform/cell_grid.h"

namespace tabulon::testing {

// What the in-memory grid shows, as text. Rows and columns count from 1.

// The text with trailing blanks removed.
std::string TrimRight(std::string text);
// The row decoded through the CP437 table, trailing blanks removed.
std::string TrimmedRow(const platform::CellGrid& grid, int row);
// Rows first..last as TrimmedRow gives them: a picture to compare whole.
std::vector<std::string> TrimmedRows(const platform::CellGrid& grid, int first, int last);
// The rows without the blanks left of their first character: a box wherever it stands.
std::vector<std::string> TrimmedLeft(std::vector<std::string> rows);
// A menu box as wide as its title, its rows read from its left edge: the title in the top
// edge, each item padded to the title's width, the clock at the right of the bottom edge.
std::vector<std::string> TitledBox(const std::string& title, const std::vector<std::string>& items,
                                   const std::string& clock);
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
