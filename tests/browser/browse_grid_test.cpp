#include "browser/browse_grid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbf/format.h"
#include "platform/cell_grid.h"
#include "platform/cp437.h"
#include "ui/screen.h"

namespace tabulon::browser {
namespace {

struct FieldSpec {
  std::string name;
  char type;
  int length;
  int decimals = 0;
};

dbf::Table MakeTable(const std::vector<FieldSpec>& specs) {
  dbf::Table table;
  for (const FieldSpec& spec : specs) {
    dbf::FieldDescriptor d;
    for (size_t i = 0; i < spec.name.size() && i < 11; ++i)
      d.bytes[i] = static_cast<uint8_t>(spec.name[i]);
    d.bytes[11] = static_cast<uint8_t>(spec.type);
    d.bytes[16] = static_cast<uint8_t>(spec.length & 0xFF);
    d.bytes[17] = static_cast<uint8_t>(spec.type == 'C' ? spec.length >> 8 : spec.decimals);
    table.fields.push_back(d);
  }
  dbf::ComputeLayout(table);
  return table;
}

std::string Utf8(const std::string& cp437) {
  return platform::Cp437TextToUtf8(cp437);
}

// n copies of a UTF-8 character.
std::string Rep(const std::string& c, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += c;
  return s;
}

std::vector<int> GridColumns(const dbf::Table& table) {
  std::vector<int> columns;
  for (int f = 1; f <= table.fieldCount(); ++f) columns.push_back(table.field(f).gridColumn());
  return columns;
}

std::vector<int> GridLines(const dbf::Table& table) {
  std::vector<int> lines;
  for (int f = 1; f <= table.fieldCount(); ++f) lines.push_back(table.field(f).gridLine());
  return lines;
}

TEST(BrowseGrid, ListViewLineAndColumns) {
  struct Case {
    std::vector<FieldSpec> fields;
    std::vector<int> displayWidths;  // overrides after loading, 0 keeps the length
    std::string line;
    std::vector<int> columns;
  };
  const std::vector<Case> cases = {
      {{{"NAME", 'C', 10}, {"AGE", 'N', 3}, {"TOWN", 'C', 20}},
       {0, 0, 2},
       "┌NAME──────┬AGE┬TOWN┐",
       {2, 13, 17}},
      {{{"A", 'N', 1}}, {0}, "┌A┐", {2}},
      // a name longer than the value, and a value wider than the name
      {{{"LONGNAME", 'L', 1}, {"X", 'D', 8}}, {0, 0}, "┌LONGNAME┬X───────┐", {2, 11}},
  };
  for (const Case& c : cases) {
    dbf::Table table = MakeTable(c.fields);
    for (size_t i = 0; i < c.displayWidths.size(); ++i)
      if (c.displayWidths[i] > 0)
        table.field(static_cast<int>(i) + 1)
            .SetDisplayWidth(static_cast<uint16_t>(c.displayWidths[i]));
    BrowserState state;
    state.fieldView = false;
    state.scrollColumn = 9;
    state.cursorRow = 14;
    BuildLayout(state, table);
    ASSERT_EQ(state.gridLines.size(), 1u);
    EXPECT_EQ(Utf8(state.gridLines[0]), c.line) << c.line;
    EXPECT_EQ(GridColumns(table), c.columns) << c.line;
    EXPECT_EQ(state.scrollColumn, 1);
    EXPECT_EQ(state.cursorRow, 2);
  }
}

TEST(BrowseGrid, Level7NamesHeadTheirColumnsInFull) {
  // the descriptors hold 11 bytes of each name, the level-7 table the whole of it
  dbf::Table table =
      MakeTable({{"Description", 'M', 10}, {"Length CM", 'N', 20, 4}, {"Name_Of_Exa", 'C', 5}});
  table.longNames = {"", "Description", "Length CM", "Name_Of_Exactly_Thirty_Two_Chars"};
  const std::string heading =
      "┌Description┬Length CM" + Rep("─", 11) + "┬Name_Of_Exactly_Thirty_Two_Chars";
  BrowserState list;
  list.fieldView = false;
  BuildLayout(list, table);
  EXPECT_EQ(Utf8(list.gridLines[0]), heading + "┐");
  EXPECT_EQ(GridColumns(table), (std::vector<int>{2, 14, 35}));
  BrowserState form;
  BuildLayout(form, table);
  EXPECT_EQ(Utf8(form.gridLines[0]), heading + Rep("─", 13) + "┐");
  EXPECT_EQ(Utf8(form.gridLines[1]),
            "│" + Rep(" ", 11) + "│" + Rep(" ", 20) + "│" + Rep(" ", 45) + "│");
}

TEST(BrowseGrid, FieldViewBandsEdgesAndJoints) {
  // Band 1 holds A and B; C and D start band 2, where B's separator above meets the edge
  // of C (a joint) and the separator after C stays a plain joint below a blank.
  dbf::Table table = MakeTable({{"A", 'C', 10}, {"B", 'C', 60}, {"C", 'C', 30}, {"D", 'C', 10}});
  BrowserState state;
  state.formScroll = 3;
  BuildLayout(state, table);
  ASSERT_EQ(state.lastFormLine, 5);
  ASSERT_EQ(state.gridLines.size(), 5u);
  const std::vector<std::string> expected = {
      "┌A" + Rep("─", 9) + "┬B" + Rep("─", 66) + "┐",
      "│" + Rep(" ", 10) + "│" + Rep(" ", 67) + "│",
      "├C" + Rep("─", 9) + "┴" + Rep("─", 19) + "┬D" + Rep("─", 46) + "┤",
      "│" + Rep(" ", 30) + "│" + Rep(" ", 47) + "│",
      "└" + Rep("─", 30) + "┴" + Rep("─", 47) + "┘",
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(state.gridLines[i].size(), 80u) << "line " << i + 1;
    EXPECT_EQ(Utf8(state.gridLines[i]), expected[i]) << "line " << i + 1;
  }
  EXPECT_EQ(GridColumns(table), (std::vector<int>{2, 13, 2, 33}));
  EXPECT_EQ(GridLines(table), (std::vector<int>{2, 2, 4, 4}));
  EXPECT_EQ(state.formScroll, 0);
}

TEST(BrowseGrid, FieldViewPacksWhileTheNextFieldFitsBelowColumn80) {
  std::vector<FieldSpec> narrow;
  for (int i = 1; i <= 20; ++i) narrow.push_back({"F" + std::to_string(i), 'N', 3});
  dbf::Table table = MakeTable(narrow);
  BrowserState state;
  BuildLayout(state, table);
  // 19 cells of 3 and their separators make a line of 77; a 20th would reach 80.
  EXPECT_EQ(table.field(19).gridLine(), 2);
  EXPECT_EQ(table.field(19).gridColumn(), 74);
  EXPECT_EQ(table.field(20).gridLine(), 4);
  EXPECT_EQ(table.field(20).gridColumn(), 2);
}

TEST(BrowseGrid, FieldViewLowersWideFieldsTo78ForTheListViewToo) {
  dbf::Table table = MakeTable({{"MEMO", 'C', 120}, {"N", 'N', 5}});
  BrowserState state;
  BuildLayout(state, table);
  EXPECT_EQ(table.field(1).displayWidth(), 78);
  EXPECT_EQ(Utf8(state.gridLines[0]), "┌MEMO" + Rep("─", 74) + "┐");
  EXPECT_EQ(table.field(2).gridLine(), 4);
  state.fieldView = false;
  BuildLayout(state, table);
  EXPECT_EQ(table.field(1).displayWidth(), 78);
  EXPECT_EQ(GridColumns(table), (std::vector<int>{2, 81}));
}

TEST(BrowseGrid, AThousandFieldsMakeAFormWhoseEveryFieldCanBeScrolledTo) {
  std::vector<FieldSpec> wide;
  for (int i = 1; i <= 1000; ++i) wide.push_back({"F" + std::to_string(i), 'C', 70});
  dbf::Table table = MakeTable(wide);
  BrowserState state;
  BuildLayout(state, table);
  EXPECT_EQ(state.lastFormLine, 2001);
  EXPECT_EQ(static_cast<int>(state.gridLines.size()), state.lastFormLine);
  EXPECT_EQ(table.field(1000).gridLine(), 2000);
  for (const std::string& line : state.gridLines) ASSERT_EQ(line.size(), 80u);
  // The furthest the Down key scrolls: the last band's value line on row 2.
  state.formScroll = 999;
  FixVisibleFields(state, table);
  EXPECT_EQ(state.firstVisibleField, 1000);
  EXPECT_EQ(state.lastVisibleField, 1000);
}

TEST(BrowseGrid, VisibleFieldsAndWidthsInTheListView) {
  struct Case {
    int firstWidth;  // the first field's width decides where the second starts
    int scrollColumn;
    int first, last;
    int secondColumn, secondWidth;  // screen column and visible width of field 2
  };
  // Field 2 has displayWidth 10, field 3 follows it.
  const std::vector<Case> cases = {
      {72, 1, 1, 2, 75, 6},   // starts at column 75: 6 columns show
      {68, 1, 1, 2, 71, 10},  // starts at column 71: all 10 show
      {77, 1, 1, 2, 80, 1},
      // its cell would start past column 80: nothing shows, and it is not visible, so
      // Tab can never make it the current cell
      {78, 1, 1, 1, 81, 0},
      {72, 74, 2, 3, 2, 10},  // scrolled to field 2
  };
  for (const Case& c : cases) {
    dbf::Table table = MakeTable({{"A", 'C', c.firstWidth}, {"B", 'C', 10}, {"C", 'C', 90}});
    BrowserState state;
    state.fieldView = false;
    BuildLayout(state, table);
    state.scrollColumn = c.scrollColumn;
    FixVisibleFields(state, table);
    SCOPED_TRACE("first width " + std::to_string(c.firstWidth) + ", scroll " +
                 std::to_string(c.scrollColumn));
    EXPECT_EQ(state.firstVisibleField, c.first);
    EXPECT_EQ(state.lastVisibleField, c.last);
    EXPECT_EQ(ScreenColumn(state, table, 2), c.secondColumn);
    EXPECT_EQ(VisibleWidth(state, table, 2), c.secondWidth);
  }
}

TEST(BrowseGrid, ListLineOfADamagedTableStaysWithinGridColumnRange) {
  // Descriptors claiming far more than any record: the line would pass 65,535 columns.
  dbf::Table table = MakeTable({{"A", 'C', 40000}, {"B", 'C', 40000}, {"C", 'C', 40000}});
  BrowserState state;
  state.fieldView = false;
  BuildLayout(state, table);
  EXPECT_LE(state.gridLines[0].size(), 65535u);
  EXPECT_GT(state.listColumnLimit, 80);
  EXPECT_EQ(table.field(2).gridColumn(), 2 + state.listColumnLimit + 1);
  EXPECT_EQ(table.field(3).gridColumn(), 2 + 2 * (state.listColumnLimit + 1));
  // A table whose fields lie in the record is laid out as it is.
  dbf::Table sound = MakeTable({{"A", 'C', 30000}, {"B", 'C', 2000}});
  BuildLayout(state, sound);
  EXPECT_EQ(state.listColumnLimit, 0);
  EXPECT_EQ(sound.field(2).gridColumn(), 30003);
}

TEST(BrowseGrid, MarkedCellColours) {
  struct Case {
    FieldSpec field;
    bool key;
    std::vector<int> attrs;  // of the cell's five columns
  };
  const std::vector<Case> cases = {
      {{"C", 'C', 5}, false, {112, 112, 112, 112, 112}},
      {{"D", 'D', 5}, false, {241, 241, 241, 241, 241}},
      {{"L", 'L', 5}, false, {142, 142, 142, 142, 142}},
      {{"M", 'M', 5}, false, {193, 193, 193, 193, 193}},
      {{"N", 'N', 5}, false, {158, 158, 158, 158, 158}},
      {{"F", 'F', 5}, false, {67, 67, 67, 67, 67}},
      {{"N", 'N', 5, 2}, false, {158, 158, 158, 159, 159}},
      {{"N", 'N', 5, 2}, true, {14, 14, 14, 159, 159}},
      {{"C", 'C', 5}, true, {14, 14, 14, 14, 14}},
  };
  for (const Case& c : cases) {
    dbf::Table table = MakeTable({c.field});
    table.field(1).SetKeyField(c.key);
    platform::CellGrid grid;
    ui::Screen screen(grid, ui::ColourSetFor(false));
    const uint8_t untouched = grid.Attr(3, 9);
    MarkCell(screen, table.field(1), 3, 10, 14);
    std::vector<int> attrs;
    for (int col = 10; col <= 14; ++col) attrs.push_back(grid.Attr(3, col));
    EXPECT_EQ(attrs, c.attrs) << c.field.type << " decimals " << c.field.decimals << " key "
                              << c.key;
    EXPECT_EQ(grid.Attr(3, 9), untouched);
    EXPECT_EQ(grid.Attr(3, 15), untouched);
    UnmarkCell(screen, false, 3, 10, 14);
    EXPECT_EQ(grid.Attr(3, 12), 31);
    UnmarkCell(screen, true, 3, 10, 14);
    EXPECT_EQ(grid.Attr(3, 12), 27);
  }
}

}  // namespace
}  // namespace tabulon::browser
