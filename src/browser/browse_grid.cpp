/*
 * Lays out a table's fields as lines of frame characters and names, and draws records into them,
 * as a list of many or a form of one. BuildLayout stores the lines in BrowserState and each
 * field's place in the field itself. Drawing and marking subtract the scroll position from those
 * places, so the layout must be built before anything is drawn, and again when the view or the
 * code page changes. FixVisibleFields turns the scroll position into the range of fields that
 * record drawing runs over. Grid lines, columns, fields and records count from 1.
 */
#include "browser/browse_grid.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "dbf/code_page.h"
#include "dbf/format.h"
#include "dbf/record_access.h"
#include "platform/text.h"
#include "ui/menu_box.h"
#include "ui/prompts.h"

namespace tabulon::browser {

namespace {

// gridColumn is 16-bit: the list view's grid line must stay within its range.
constexpr int64_t LongestGridLine = 0xFFFF;

// Field f's name in a column heading: a level-7 table's whole name, up to 32 bytes.
int NameLength(const dbf::Table& table, int f) {
  return static_cast<int>(dbf::FieldName(table, f).size());
}

// The first w characters of the name followed by w horizontal lines.
std::string NameEdge(const dbf::Table& table, int f, int w) {
  // Both callers pass a width of at least the name's length, so resize only pads here and no name
  // is cut.
  std::string edge = dbf::FieldName(table, f);
  edge.resize(static_cast<size_t>(w), GridHorizontal);
  return edge;
}

// Measures the line BuildListLayout would make without building it: one corner, then each column
// and the joint after it. Short-named fields of widths 10 and 5 give 1 + 11 + 6 = 18. A limit of 0
// means none, and no limit makes a column narrower than its name.
int64_t ListLineLength(const dbf::Table& table, int limit) {
  int64_t length = 1;
  for (int f = 1; f <= table.fieldCount(); ++f) {
    const dbf::FieldDescriptor& field = table.field(f);
    int width = field.displayWidth();
    if (limit > 0) width = std::min(width, limit);
    length += std::max(NameLength(table, f), width) + 1;
  }
  return length;
}

// The widest column that keeps the grid line within LongestGridLine, or 0 when every
// column fits as it is (every table whose fields lie inside its record does).
int ListColumnLimit(const dbf::Table& table) {
  if (ListLineLength(table, 0) <= LongestGridLine) return 0;
  int low = 1;
  int high = 0xFFFF;
  // A binary search for the largest limit that fits. The middle is rounded up: with low 4 and high
  // 5, a middle of 4 that fits would leave low at 4 and the loop would never end.
  while (low < high) {
    int mid = low + (high - low + 1) / 2;
    if (ListLineLength(table, mid) <= LongestGridLine)
      low = mid;
    else
      high = mid - 1;
  }
  return low;
}

// In another code page than CP437 a name's byte can equal a frame character while standing for a
// letter. Names are then drawn a second time by PutNames, and their cells are kept out of the
// handling of joints.
bool NamesInCodePage(const BrowserState& state) {
  return state.gridNamePage != platform::CodePage::Cp437;
}

// True when (line, column) of the grid lines holds a byte of a field name.
bool IsNameCell(const BrowserState& state, int line, int column) {
  for (const BrowserState::GridName& name : state.gridNames)
    if (name.line == line && column >= name.column && column < name.column + name.length)
      return true;
  return false;
}

// Makes the single header line from which the list's top, body and bottom are all derived. The
// column limit has to be stored first, because ListWidth reads it from the state.
void BuildListLayout(BrowserState& state, dbf::Table& table) {
  state.listColumnLimit = ListColumnLimit(table);
  std::string line(1, GridTopLeft);
  for (int f = 1; f <= table.fieldCount(); ++f) {
    dbf::FieldDescriptor& field = table.field(f);
    // The line's length so far is the name's place counted from 0, hence the 1 added. The first
    // field gets column 2, after the corner; if its column is 10 wide, the second gets 13.
    field.SetGridColumn(static_cast<uint16_t>(line.size() + 1));
    state.gridNames.push_back({1, field.gridColumn(), NameLength(table, f)});
    const int w = std::max(NameLength(table, f), ListWidth(state, field));
    line += NameEdge(table, f, w);
    line += GridTopJoint;
  }
  // Without fields the line is the lone corner, which must stay as it is.
  if (line.size() > 1) line.back() = GridTopRight;
  state.gridLines.assign(1, line);
  state.scrollColumn = 1;
  state.cursorRow = FirstRecordRow;
}

// The width of field f in the form, after lowering its displayWidth to the widest cell.
int FormWidth(dbf::Table& table, int f) {
  dbf::FieldDescriptor& field = table.field(f);
  if (field.displayWidth() > WidestFormCell) field.SetDisplayWidth(WidestFormCell);
  // A long name widens the column but not the cell: displayWidth stays, and values are drawn and
  // marked at that narrower width.
  return std::max(NameLength(table, f), static_cast<int>(field.displayWidth()));
}

// The form is built of bands of two lines: a top edge with the names and a line of
// values. The vector grows as the fields need, so every field has its place.
void BuildFormLayout(BrowserState& state, dbf::Table& table) {
  const int n = table.fieldCount();
  const size_t width = ScreenColumns;
  std::vector<std::string>& lines = state.gridLines;
  lines.clear();
  int f = 1;
  while (f <= n) {
    std::string edge(1, GridLeftJoint);
    std::string values(1, GridVertical);
    const int valueLine = static_cast<int>(lines.size()) + 2;
    int w = FormWidth(table, f);
    // A band's first field has to pass this test, or f would never advance and the outer loop
    // would not end. WidestFormCell must therefore stay below ScreenColumns - 1.
    while (f <= n && static_cast<int>(edge.size()) + w < ScreenColumns) {
      dbf::FieldDescriptor& field = table.field(f);
      field.SetGridColumn(static_cast<uint16_t>(edge.size() + 1));
      field.SetGridLine(static_cast<uint16_t>(valueLine));
      state.gridNames.push_back({valueLine - 1, field.gridColumn(), NameLength(table, f)});
      edge += NameEdge(table, f, w);
      edge += GridTopJoint;
      values.append(static_cast<size_t>(w), ' ');
      values += GridVertical;
      ++f;
      if (f <= n) w = FormWidth(table, f);
    }
    // Close the band: the line runs to the right edge, the last separator dropped.
    edge.pop_back();
    // With its last separator a band is at most ScreenColumns long, so after the pop this only
    // pads, and the closing joint lands in the last column.
    edge.resize(width - 1, GridHorizontal);
    edge += GridRightJoint;
    values.pop_back();
    values.resize(width - 1, ' ');
    values += GridVertical;
    if (lines.empty()) {
      edge.front() = GridTopLeft;
      edge.back() = GridTopRight;
    }
    lines.push_back(edge);
    lines.push_back(values);
  }
  if (lines.empty()) {
    // No fields: one empty band keeps the frame whole.
    std::string edge(width, GridHorizontal);
    edge.front() = GridTopLeft;
    edge.back() = GridTopRight;
    std::string values(width, ' ');
    values.front() = values.back() = GridVertical;
    lines.push_back(edge);
    lines.push_back(values);
  }
  // The bottom repeats the last value line with its separators turned into joints.
  std::string bottom = lines.back();
  // A value line holds no names, only blanks and separators, so these two cases cover all of it.
  // The ends are made corners afterwards.
  for (char& c : bottom) {
    if (c == ' ')
      c = GridHorizontal;
    else if (c == GridVertical)
      c = GridBottomJoint;
  }
  bottom.front() = GridBottomLeft;
  bottom.back() = GridBottomRight;
  lines.push_back(bottom);
  state.lastFormLine = static_cast<int>(lines.size());
  // Where a band's separators meet the top edge of the next band.
  for (size_t t = 2; t + 1 < lines.size(); t += 2) {
    // t is the index, from 0, of a lower band's edge, and the line before it holds the values
    // above. With three bands there are 7 lines and t is 2 and 4; the bottom line, index 6,
    // already has its joints.
    const std::string& above = lines[t - 1];
    std::string& edge = lines[t];
    for (size_t c = 0; c < width; ++c) {
      if (above[c] != GridVertical) continue;
      if (NamesInCodePage(state) &&
          IsNameCell(state, static_cast<int>(t) + 1, static_cast<int>(c) + 1))
        continue;
      // A CP437 letter under a separator matches neither test and stays, as do the joints at both
      // ends of the edge.
      if (edge[c] == GridHorizontal)
        edge[c] = GridBottomJoint;
      else if (edge[c] == GridTopJoint)
        edge[c] = GridCross;
    }
  }
  state.formScroll = 0;
}

// A line outside the grid gives an empty string, so callers need no range check. It is static
// because a reference to it is returned.
const std::string& GridLine(const BrowserState& state, int line) {
  static const std::string empty;
  if (line < 1 || line > static_cast<int>(state.gridLines.size())) return empty;
  return state.gridLines[static_cast<size_t>(line - 1)];
}

// The names on grid line `line`, drawn on `row` in the table's code page from the grid
// line's column `scrollColumn` on.
void PutNames(ui::Screen& screen, const BrowserState& state, int line, int row, int scrollColumn,
              uint8_t colour) {
  if (!NamesInCodePage(state)) return;
  const std::string& text = GridLine(state, line);
  for (const BrowserState::GridName& name : state.gridNames) {
    if (name.line != line || name.column < scrollColumn) continue;
    const int col = name.column - scrollColumn + 1;
    if (col > ScreenColumns || name.column - 1 >= static_cast<int>(text.size())) continue;
    const std::string_view bytes = std::string_view(text).substr(
        static_cast<size_t>(name.column - 1), static_cast<size_t>(name.length));
    // At column 75 of 80, six bytes fit. The whole name is passed along with that count, so
    // PutTableText also has the bytes past the cut.
    const size_t shown = std::min(bytes.size(), static_cast<size_t>(ScreenColumns - col + 1));
    screen.PutTableText(bytes, shown, row, col, colour, state.gridNamePage);
  }
}

void ClearRow(ui::Screen& screen, int row, uint8_t colour) {
  screen.PutText(std::string(ScreenColumns, ' '), row, 1, colour);
}

void DrawFormFrame(ui::Screen& screen, const BrowserState& state) {
  const uint8_t accent = screen.colours().accent;
  const int offset = 2 * state.formScroll;
  int line = offset + 1;
  int row = 1;
  while (line < state.lastFormLine && line - offset <= LastFormRow) {
    screen.PutText(GridLine(state, line), line - offset, 1, accent);
    PutNames(screen, state, line, line - offset, 1, accent);
    screen.PutText(GridLine(state, line + 1), line + 1 - offset, 1, accent);
    row = line + 2 - offset;
    line += 2;
  }
  // row is the first row not yet drawn. The clearing below starts there, so nothing of an earlier,
  // longer page remains.
  if (line == state.lastFormLine && line - offset <= LastFormRow) {
    screen.PutText(GridLine(state, line), line - offset, 1, accent);
    ++row;
  }
  for (; row <= LastFormRow; ++row) ClearRow(screen, row, accent);
}

// The list view's body line: a separator under every corner and joint of the header.
std::string BodyLine(const std::string& header) {
  // Callers pass the result of HeaderFrame, not of ListHeader: a name's byte that equals a joint
  // would otherwise draw a separator down every row.
  std::string body(header.size(), ' ');
  for (size_t c = 0; c < header.size(); ++c)
    if (header[c] == GridTopJoint || header[c] == GridTopRight || header[c] == GridTopLeft)
      body[c] = GridVertical;
  return body;
}

std::string ListHeader(const BrowserState& state) {
  const std::string& line = GridLine(state, 1);
  const size_t from = static_cast<size_t>(std::max(state.scrollColumn, 1) - 1);
  // A scroll column past the line's end gives a blank header. Padding to the full width overwrites
  // what stood to the right of a short line.
  std::string header = from < line.size() ? line.substr(from, ScreenColumns) : std::string();
  header.resize(ScreenColumns, ' ');
  return header;
}

// The list header with the bytes of the names laid over by lines, where the names are in
// another code page than CP437: their bytes are letters there, never joints.
std::string HeaderFrame(const BrowserState& state) {
  std::string header = ListHeader(state);
  if (!NamesInCodePage(state)) return header;
  const int from = std::max(state.scrollColumn, 1);
  // c counts from 0 and from counts from 1, so their sum is the grid column: scrolled to 13, the
  // first screen column shows grid column 13.
  for (size_t c = 0; c < header.size(); ++c)
    if (IsNameCell(state, 1, from + static_cast<int>(c))) header[c] = GridHorizontal;
  return header;
}

void DrawListFrame(ui::Screen& screen, const BrowserState& state) {
  const uint8_t accent = screen.colours().accent;
  const std::string header = ListHeader(state);
  const std::string frame = HeaderFrame(state);
  screen.PutText(header, 1, 1, accent);
  // PutText has just written the names' bytes along with the frame, so the names in their own code
  // page have to come after it.
  PutNames(screen, state, 1, 1, std::max(state.scrollColumn, 1), accent);
  const std::string body = BodyLine(frame);
  for (int row = FirstRecordRow; row <= LastRecordRow; ++row) screen.PutText(body, row, 1, accent);
  std::string bottom = header;
  for (size_t i = 0; i < bottom.size(); ++i) {
    char& c = bottom[i];
    // The two strings differ only where HeaderFrame laid a line over a name. Under CP437 they are
    // equal, and every corner and joint is turned for the bottom edge.
    if (frame[i] != c) continue;  // a name's byte
    if (c == GridTopJoint)
      c = GridBottomJoint;
    else if (c == GridTopRight)
      c = GridBottomRight;
    else if (c == GridTopLeft)
      c = GridBottomLeft;
  }
  screen.PutText(bottom, BottomEdgeRow, 1, accent);
  PutNames(screen, state, 1, BottomEdgeRow, std::max(state.scrollColumn, 1), accent);
}

// The bytes of a cell, padded with blanks where the record ends before the cell does.
std::string CellText(const dbf::Table& table, int f, int width) {
  std::string text(CellBytes(table, f, width));
  // A negative width must not reach the cast, which would make it a huge size.
  if (width > 0) text.resize(static_cast<size_t>(width), ' ');
  return text;
}

// On entry table.record must hold the record numbered topRecord, because each row is drawn from
// the buffer before the next record is read into it. Afterwards the buffer no longer belongs to
// the first row, so a caller that needs a certain record has to read it again.
void ShowListRecords(const BrowserContext& context) {
  BrowserState& state = context.shared.state;
  dbf::Table& table = context.table;
  ui::Screen& screen = context.shared.ui.screen();
  const uint8_t accent = screen.colours().accent;
  FixVisibleFields(state, table);
  const int64_t count = table.header.recordCount();
  int row = FirstRecordRow;
  for (;;) {
    for (int f = state.firstVisibleField; f <= state.lastVisibleField; ++f) {
      const int width = VisibleWidth(state, table, f);
      if (width > 0)
        PutFieldCell(screen, table, f, width, row, ScreenColumn(state, table, f), ListValueColour);
    }
    // The record's first byte is its deletion mark. For other records the frame's line is put
    // back, since an earlier page may have left a star there.
    if (!table.record.empty() && table.record[0] == '*')
      screen.PutText("*", row, 1, ListValueColour);
    else
      screen.PutText(std::string(1, GridVertical), row, 1, accent);

    // With topRecord 5, the third record row shows record 7.
    const int64_t drawn = state.topRecord + (row - FirstRecordRow);
    if (drawn >= count || row == LastRecordRow) {
      // Where the table ends before the page does, the cursor is pulled up to the last record, so
      // it never points at an empty row.
      if (row < state.cursorRow) state.cursorRow = row;
      break;
    }
    // A failed read ends the page without advancing row, so the clearing below starts right after
    // the last record drawn.
    if (ReadRecordReported(context.shared.ui, table, drawn + 1, state.unreadRecord) != 0) break;
    ++row;
  }
  // Rows below the last record drawn show no record, never one left from an earlier page.
  const std::string body = BodyLine(HeaderFrame(state));
  for (int r = row + 1; r <= LastRecordRow; ++r) screen.PutText(body, r, 1, accent);
  MarkCurrentCell(screen, state, table);
}

// The first visible field whose bytes, with the one byte before them, hold the position.
void MoveToSearchHit(const BrowserContext& context) {
  BrowserState& state = context.shared.state;
  const dbf::Table& table = context.table;
  if (context.shared.searchText.empty()) return;
  const std::optional<std::string> text =
      platform::FromUtf8(context.shared.searchText, table.codePage);
  if (!text) return;
  // Only the record is put in capitals here, so the search text has to be in capitals already.
  const size_t found = platform::Upper(table.record).find(*text);
  if (found == std::string::npos) return;
  const int64_t p = static_cast<int64_t>(found) + 1;
  for (int f = state.firstVisibleField; f <= state.lastVisibleField; ++f) {
    const dbf::FieldDescriptor& field = table.field(f);
    // Positions count from 1, like recordOffset. A field at offset 12 with width 10 accepts 11 to
    // 21. Position 11 is the last byte of the field before, which is tried first and takes it when
    // visible and shown in full.
    if (field.recordOffset() - 1 <= p && p <= field.recordOffset() + field.displayWidth() - 1) {
      state.currentField = f;
      return;
    }
  }
}

// Draws the record already in the buffer and reads none. The visible range is settled first
// because the search for a hit looks only inside it, and the cell is marked after that search may
// have moved the current field.
void ShowFormRecord(const BrowserContext& context) {
  BrowserState& state = context.shared.state;
  dbf::Table& table = context.table;
  ui::Screen& screen = context.shared.ui.screen();
  FixVisibleFields(state, table);
  for (int f = state.firstVisibleField; f <= state.lastVisibleField; ++f) {
    const dbf::FieldDescriptor& field = table.field(f);
    const int row = field.gridLine() - 2 * state.formScroll;
    PutFieldCell(screen, table, f, field.displayWidth(), row, field.gridColumn(),
                 screen.colours().text);
    // a field with more bytes than its cell shows says so beside the cell
    const int after = field.gridColumn() + field.displayWidth();
    // A cell of 30 at column 2 has its mark in column 32, in place of the separator unless a long
    // name made the column wider.
    if (field.Length() > field.displayWidth() && after <= ScreenColumns)
      screen.PutText(std::string(1, GridMore), row, after, screen.colours().accent);
  }
  if (state.showingSearchHits) MoveToSearchHit(context);
  MarkCurrentCell(screen, state, table);
  FieldStatusLine(context, state.currentRecord, StateWord(table));
}

}  // namespace

// The results are attribute bytes with the background in bits 4 to 6, as MarkColour takes them
// apart: 112 is 0x70, background 7 and foreground 0.
uint8_t TypeColour(uint8_t typeLetter) {
  switch (typeLetter) {
    case 'C':
      return 112;
    case 'D':
      return 241;
    case 'L':
      return 142;
    case 'M':
      return 193;
    case 'N':
      return 158;
    default:
      return 67;
  }
}

// The old names go first, since both builders append to the list, and the page is set before them
// because the form's joints depend on it. The visible range comes last, as it reads the places
// just given to the fields.
void BuildLayout(BrowserState& state, dbf::Table& table) {
  state.gridNames.clear();
  state.gridNamePage = table.codePage;
  if (state.fieldView)
    BuildFormLayout(state, table);
  else
    BuildListLayout(state, table);
  FixVisibleFields(state, table);
}

int ListWidth(const BrowserState& state, const dbf::FieldDescriptor& field) {
  const int width = field.displayWidth();
  return state.listColumnLimit > 0 ? std::min(width, state.listColumnLimit) : width;
}

// Grid column 13 is screen column 12 when scrolled to 2, and 1 when scrolled to 13. A result below
// 1 lies left of the screen.
int ScreenColumn(const BrowserState& state, const dbf::Table& table, int f) {
  return table.field(f).gridColumn() - state.scrollColumn + 1;
}

int VisibleWidth(const BrowserState& state, const dbf::Table& table, int f) {
  const int s = ScreenColumn(state, table, f);
  const int width = ListWidth(state, table.field(f));
  // A cell of 10 at column 75 of 80 is cut to 81 - 75 = 6. One that starts past the edge gives 0
  // or less, so callers test for that before drawing.
  return s + width - 1 <= ScreenColumns ? width : ScreenColumns + 1 - s;
}

// The sum compared is the cell's last screen column, so this is true exactly when VisibleWidth
// cuts the cell.
bool ReachesPastEdge(const BrowserState& state, const dbf::Table& table, int f) {
  return table.field(f).gridColumn() + ListWidth(state, table.field(f)) - state.scrollColumn >
         ScreenColumns;
}

void FixVisibleFields(BrowserState& state, const dbf::Table& table) {
  const int n = table.fieldCount();
  if (n < 1) {
    // A table without fields: an empty range, so that no loop touches a field.
    state.firstVisibleField = state.currentField = 1;
    state.lastVisibleField = 0;
    return;
  }
  // When the scroll position lies beyond every field, the last field is the range, so a table with
  // fields always has one visible.
  int first = n;
  int last = n;
  if (state.fieldView) {
    const int top = 2 * state.formScroll;
    for (int f = 1; f <= n; ++f) {
      if (table.field(f).gridLine() > top) {
        first = f;
        break;
      }
    }
    last = first;
    while (last < n && table.field(last + 1).gridLine() <= top + LastFormRow) ++last;
  } else {
    for (int f = 1; f <= n; ++f) {
      // A cell that begins left of the scroll column does not count as visible, even if its end
      // would show.
      if (table.field(f).gridColumn() >= state.scrollColumn) {
        first = f;
        break;
      }
    }
    // Advance past the screen's edge, then step back to the last cell that starts on it:
    // a cell starting at column 81 is off the screen and can never be the current one.
    last = first;
    while (last < n && table.field(last).gridColumn() - state.scrollColumn < ScreenColumns) ++last;
    while (last > first && ScreenColumn(state, table, last) > ScreenColumns) --last;
  }
  state.firstVisibleField = first;
  state.lastVisibleField = last;
  // Scrolling can leave the current field outside the range; moving it to the first visible one
  // keeps the mark on the screen.
  if (state.currentField < first || state.currentField > last) state.currentField = first;
}

void DrawFrame(ui::Screen& screen, const BrowserState& state) {
  if (state.fieldView)
    DrawFormFrame(screen, state);
  else
    DrawListFrame(screen, state);
}

Cell CurrentCell(const BrowserState& state, const dbf::Table& table) {
  const int f = state.currentField;
  // A table without fields comes here with currentField 1 and a count of 0, and no field may be
  // touched.
  if (f < 1 || f > table.fieldCount()) return {};
  const dbf::FieldDescriptor& field = table.field(f);
  if (state.fieldView) {
    return {field.gridLine() - 2 * state.formScroll, field.gridColumn(),
            field.gridColumn() + field.displayWidth() - 1};
  }
  const int s = ScreenColumn(state, table, f);
  return {state.cursorRow, s, s + VisibleWidth(state, table, f) - 1};
}

// On a monochrome screen a background of 0 or 1 becomes 7 and the foreground stays. 142 is 0x8E,
// background 0 once bit 7 is dropped, and gives 0x7E; 67 is 0x43, background 4, and is kept.
uint8_t MarkColour(uint8_t colour, bool monochrome) {
  const int background = (colour >> 4) & 7;
  if (!monochrome || (background != 0 && background != 1)) return colour;
  return static_cast<uint8_t>(0x70 | (colour & 0x0F));
}

void MarkCell(ui::Screen& screen, const dbf::FieldDescriptor& field, int row, int first, int last) {
  if (last < first) return;
  const bool monochrome = screen.colours().monochrome;
  screen.PaintColour(
      row, first, row, last,
      MarkColour(field.keyField() ? KeyFieldColour : TypeColour(field.type()), monochrome));
  const int decimals = field.decimalsByte();
  // Painted after the whole cell, which would otherwise cover it. Two decimals in a cell from 10
  // to 19 colour 18 and 19; the maximum keeps a large decimals byte from colouring columns left of
  // the cell.
  if (field.type() == 'N' && decimals > 0)
    screen.PaintColour(row, std::max(first, last - decimals + 1), row, last,
                       MarkColour(DecimalsColour, monochrome));
}

void UnmarkCell(ui::Screen& screen, bool fieldView, int row, int first, int last) {
  if (last < first) return;
  // This is the colour the view drew its values in, so one call undoes both the mark and its
  // decimals.
  screen.PaintColour(row, first, row, last, fieldView ? screen.colours().text : ListValueColour);
}

void MarkCurrentCell(ui::Screen& screen, const BrowserState& state, const dbf::Table& table) {
  const Cell cell = CurrentCell(state, table);
  if (cell.last < cell.first) return;
  MarkCell(screen, table.field(state.currentField), cell.row, cell.first, cell.last);
}

// Call this before the current field, the row or the scroll position changes: the cell is worked
// out from them, and afterwards it would be another one.
void UnmarkCurrentCell(ui::Screen& screen, const BrowserState& state, const dbf::Table& table) {
  const Cell cell = CurrentCell(state, table);
  UnmarkCell(screen, state.fieldView, cell.row, cell.first, cell.last);
}

std::string_view CellBytes(const dbf::Table& table, int f, int width) {
  return dbf::FieldBytes(table, f, width);
}

// Changes the buffer only, not the file. Bytes are cut at the record's end and not at the field's,
// so a caller that passes more than the field holds overwrites the next field.
void PutCellBytes(dbf::Table& table, int f, std::string_view bytes) {
  if (f < 1 || f > table.fieldCount()) return;
  const size_t offset = table.field(f).recordOffset();
  if (offset < 1 || offset > table.record.size()) return;
  // In a record of 20 bytes, offset 15 leaves room for 20 - 14 = 6.
  const size_t count = std::min(bytes.size(), table.record.size() - (offset - 1));
  if (count > 0) std::memcpy(table.record.data() + offset - 1, bytes.data(), count);
}

// unreadRecord holds the record whose failure was last shown in a box. Failing again on it only
// beeps and fills the status line, while another record's failure gets a box and takes its place.
// A successful read of that same record clears it, so a later failure is shown in full again.
int ReadRecordReported(ui::Ui& ui, dbf::Table& table, int64_t recordNumber, int64_t& unreadRecord) {
  const int error = dbf::ReadRecord(table, recordNumber);
  if (error == 0) {
    if (unreadRecord == recordNumber) unreadRecord = 0;
  } else if (unreadRecord == recordNumber) {
    // already shown: a key pressed on it must not hold the program for two seconds again
    ui.Beep();
    ui.screen().StatusLine(StatusRow, dbf::ReadErrorText(recordNumber));
  } else {
    ui::MessageBox(ui, dbf::ReadErrorText(recordNumber), 2);
    unreadRecord = recordNumber;
  }
  return error;
}

std::string AccessWord(const dbf::Table& table) {
  return table.handle.readOnly() ? " Read Only" : "";
}

// The leading blank is part of the word, so an empty result leaves no gap in the status line.
// Without a set of stale indexes nothing is reported.
std::string StaleWord(const BrowserContext& context) {
  const index::StaleIndexes* stale = context.shared.staleIndexes;
  return stale != nullptr && stale->AnyStale(context.table.path) ? " Index Stale" : "";
}

// The buffer must hold the record numbered topRecord for the list, and currentRecord for the form.
void ShowRecords(const BrowserContext& context) {
  if (context.shared.state.fieldView)
    ShowFormRecord(context);
  else
    ShowListRecords(context);
}

void ListStatusLine(const BrowserContext& context) {
  const BrowserState& state = context.shared.state;
  context.shared.ui.screen().StatusLine(
      StatusRow,
      std::to_string(state.topRecord + state.cursorRow - FirstRecordRow) + "/" +
          std::to_string(context.table.header.recordCount()) + " " + context.table.path +
          AccessWord(context.table) + StaleWord(context) +
          dbf::CodePageSuffix(context.table.codePage) + " Search: " + context.shared.searchText,
      platform::CodePage::Utf8);
}

void FieldStatusLine(const BrowserContext& context, int64_t recordNumber,
                     std::string_view stateWord) {
  context.shared.ui.screen().StatusLine(
      StatusRow,
      std::to_string(recordNumber) + "/" + std::to_string(context.table.header.recordCount()) +
          " " + std::string(stateWord) + " " + context.table.path + AccessWord(context.table) +
          StaleWord(context) + dbf::CodePageSuffix(context.table.codePage) +
          " Search: " + context.shared.searchText,
      platform::CodePage::Utf8);
}

std::string StateWord(const dbf::Table& table) {
  return !table.record.empty() && table.record[0] == '*' ? "Deleted" : "Active";
}

void PutFieldCell(ui::Screen& screen, const dbf::Table& table, int f, int width, int row, int col,
                  uint8_t colour) {
  const uint8_t type = table.field(f).type();
  // Only character and memo cells are drawn in the table's code page; the other types go out byte
  // for byte, as everything does under CP437.
  if (table.codePage == platform::CodePage::Cp437 || (type != 'C' && type != 'M')) {
    screen.PutText(CellText(table, f, width), row, col, colour);
    return;
  }
  // the bytes past the cell tell whether a UTF-8 character runs on past its last column
  std::string text(CellBytes(table, f, std::max(width, table.field(f).Length())));
  if (width > 0 && text.size() < static_cast<size_t>(width))
    text.resize(static_cast<size_t>(width), ' ');
  screen.PutTableText(text, static_cast<size_t>(std::max(width, 0)), row, col, colour,
                      table.codePage);
}

// True only when the table's page has changed, which tells the caller that the layout has to be
// made again.
bool ChooseCodePage(ui::Ui& ui, dbf::Table& table, BrowserState& state) {
  std::string items;
  for (platform::CodePage page : platform::CodePages()) {
    if (!items.empty()) items += ',';
    items += platform::CodePageName(page);
  }
  const int row = ui.screen().cursorRow();
  const int col = ui.screen().cursorColumn();
  ui.screen().PlaceCursor(6, 34);
  const ui::MenuChoice choice = ui::MenuBox(ui, items, "Language:");
  ui.screen().PlaceCursor(row, col);
  if (!choice.chosen()) return false;
  // The menu counts from 1 in the order the names were joined above, so the list of pages must
  // keep that order.
  const platform::CodePage page = platform::CodePages()[static_cast<size_t>(choice.index - 1)];
  // Stored even when the page is the one in use, so the choice is remembered for this path either
  // way.
  state.chosenCodePages[table.path] = page;
  if (page == table.codePage) return false;
  table.codePage = page;
  return true;
}

void RelayoutForCodePage(BrowserState& state, dbf::Table& table) {
  // the layout depends on the code page only where names meet the frame's joints
  const BrowserState kept = state;
  // This puts the scroll position and cursor back to the start and may move the current field, so
  // they are restored from the copy. The visible range then has to be worked out again, as it was
  // made for the start position.
  BuildLayout(state, table);
  state.scrollColumn = kept.scrollColumn;
  state.cursorRow = kept.cursorRow;
  state.formScroll = kept.formScroll;
  state.currentField = kept.currentField;
  FixVisibleFields(state, table);
}

}  // namespace tabulon::browser
