#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "browser/browser_context.h"
#include "browser/browser_state.h"
#include "dbf/table.h"
#include "platform/cell_grid.h"
#include "ui/screen.h"
#include "ui/ui.h"

namespace tabulon::browser {

// The browser's screen bounds, from the grid's size.
inline constexpr int ScreenColumns = platform::GridColumns;  // 80
inline constexpr int ScreenRows = platform::GridRows;        // 25
inline constexpr int StatusRow = ScreenRows;
inline constexpr int FirstRecordRow = 2;
inline constexpr int LastRecordRow = ScreenRows - 2;                    // 23
inline constexpr int BottomEdgeRow = ScreenRows - 1;                    // list view
inline constexpr int LastFormRow = ScreenRows - 1;                      // field view
inline constexpr int PageRecords = LastRecordRow - FirstRecordRow + 1;  // 22
inline constexpr int WidestFormCell = ScreenColumns - 2;                // 78
inline constexpr int ClockColumn = 72;
// A form of fewer lines fits the screen whole, so Up and Down move between fields.
inline constexpr int ScrollingFormLines = ScreenRows + 1;

// Fixed attributes of the grid, whatever the Colour set.
inline constexpr uint8_t ListValueColour = 31;
inline constexpr uint8_t KeyFieldColour = 14;
inline constexpr uint8_t DecimalsColour = 159;
inline constexpr uint8_t EditedColour = 112;

// Box characters of the grid (CP437, single lines).
inline constexpr char GridTopLeft = '\xDA';      // 218
inline constexpr char GridTopRight = '\xBF';     // 191
inline constexpr char GridBottomLeft = '\xC0';   // 192
inline constexpr char GridBottomRight = '\xD9';  // 217
inline constexpr char GridLeftJoint = '\xC3';    // 195
inline constexpr char GridRightJoint = '\xB4';   // 180
inline constexpr char GridTopJoint = '\xC2';     // 194
inline constexpr char GridBottomJoint = '\xC1';  // 193
inline constexpr char GridCross = '\xC5';        // 197
inline constexpr char GridHorizontal = '\xC4';   // 196
inline constexpr char GridVertical = '\xB3';     // 179
// In the field view, beside a cell that shows fewer bytes than its field holds.
inline constexpr char GridMore = '\xAF';  // 175, »

// The colour of a marked cell by the field's type letter.
uint8_t TypeColour(uint8_t typeLetter);
// A marking colour as a monochrome display must get it: one whose background shows as
// normal text there (black or blue) becomes reverse video on the same foreground, so
// that the current cell stands out from the grid's 31 and the text colour.
uint8_t MarkColour(uint8_t colour, bool monochrome);

// Builds the grid lines of the current view and sets gridColumn (and gridLine) of every
// field. The field view lowers displayWidth to 78 where it is larger, for as long as the
// table stays loaded. Resets scrollColumn and cursorRow (list view) or formScroll (field
// view), and fixes the visible fields for the new layout.
void BuildLayout(BrowserState& state, dbf::Table& table);

// The columns a field takes in the list view's grid line: displayWidth, within the limit.
int ListWidth(const BrowserState& state, const dbf::FieldDescriptor& field);
// List view: the screen column where field f's value starts.
int ScreenColumn(const BrowserState& state, const dbf::Table& table, int f);
// List view: how many columns of field f's value lie on the screen (0 or less: none).
int VisibleWidth(const BrowserState& state, const dbf::Table& table, int f);
// List view: the cell of field f reaches past the screen's last column.
bool ReachesPastEdge(const BrowserState& state, const dbf::Table& table, int f);

// firstVisibleField and lastVisibleField for the current scroll position, and
// currentField moved to firstVisibleField when it lies outside them.
void FixVisibleFields(BrowserState& state, const dbf::Table& table);

// Draws the grid lines of the current view in the accent colour.
void DrawFrame(ui::Screen& screen, const BrowserState& state);

// The current field's cell on the screen: its row and first and last column.
struct Cell {
  int row = 0;
  int first = 0;
  int last = -1;  // last < first: nothing of the cell is on the screen
};
Cell CurrentCell(const BrowserState& state, const dbf::Table& table);

// Paints the current-cell colours of the field over the columns; characters stay.
void MarkCell(ui::Screen& screen, const dbf::FieldDescriptor& field, int row, int first, int last);
// Paints the view's value colour back: 31 in the list view, the text colour in the field view.
void UnmarkCell(ui::Screen& screen, bool fieldView, int row, int first, int last);
void MarkCurrentCell(ui::Screen& screen, const BrowserState& state, const dbf::Table& table);
void UnmarkCurrentCell(ui::Screen& screen, const BrowserState& state, const dbf::Table& table);

// The bytes of field f in the Record buffer, at most width of them, never past the buffer.
std::string_view CellBytes(const dbf::Table& table, int f, int width);
// Copies bytes into the Record buffer from field f's recordOffset on, never past the buffer.
void PutCellBytes(dbf::Table& table, int f, std::string_view bytes);

// ReadRecord, showing the read error message for 2 seconds when it fails; when the
// record is the one whose failure was shown last, it beeps and writes the message on
// row 25 instead, without a wait.
int ReadRecordReported(ui::Ui& ui, dbf::Table& table, int64_t recordNumber, int64_t& unreadRecord);

// Shows the record(s) from the Record buffer, which holds currentRecord (field view) or
// topRecord (list view); the list view reads the records after it. Marks the current cell
// and, in the field view, writes the status line.
void ShowRecords(const BrowserContext& context);

// Row 25 of the list view: the record under the cursor, the count, the path, the search text.
void ListStatusLine(const BrowserContext& context);
// The text after the path on row 25: " Read Only" for a table open for reading only.
std::string AccessWord(const dbf::Table& table);
// After it: " Index Stale" while an index of the table is known to be out of step.
std::string StaleWord(const BrowserContext& context);
// Row 25 of the field view: as the list view's, with the state word after the count.
void FieldStatusLine(const BrowserContext& context, int64_t recordNumber,
                     std::string_view stateWord);
// "Deleted" when the Record buffer's flag is "*", otherwise "Active".
std::string StateWord(const dbf::Table& table);

// Field f's cell, `width` columns from (row, col): its bytes padded with blanks, C and M
// values shown as the characters of the table's code page.
void PutFieldCell(ui::Screen& screen, const dbf::Table& table, int f, int width, int row, int col,
                  uint8_t colour);
// The code page menu (Alt-L): the table's code page for the rest of the run; nothing is
// written. True when another one was chosen; the caller lays its screen out again.
bool ChooseCodePage(ui::Ui& ui, dbf::Table& table, BrowserState& state);
// Lays the browser out again for a new code page, keeping the records and cell shown.
void RelayoutForCodePage(BrowserState& state, dbf::Table& table);

}  // namespace tabulon::browser
