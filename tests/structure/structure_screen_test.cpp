/*
 * Checks the Structure screen from the outside: a test puts DBF and NTX files into a Scenario's
 * directory, runs the program on scripted keys, and compares screen rows, messages and file bytes
 * with what is expected. Run gives false when the keys are used up and the program still waits, so
 * the picture examined is the one left at that moment; RunToEnd is for scripts that finish the
 * program. A table without a matching index first raises the "No Matching Index" question, so a
 * test that loads one either writes an NTX file beside it or spends an Esc on the question. Fault
 * hooks and process settings must be in place before Run.
 */
#include "structure/structure_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/key_codes.h"
#include "support/key_script.h"
#include "support/real_world.h"
#include "support/scenario.h"
#include "support/table_builder.h"

namespace tabulon::testing {
namespace {

using Picture = std::vector<std::string>;

// Exactly 80 characters, the full width of the screen. The options menu has entries beyond
// Print(F9) that do not fit here.
constexpr const char* Legend =
    "Enter=View/Edit,Help(F1),FldUse(F2),ChngeFld(F3),Path(F4),Edit Hdr(F5),Print(F9)";
const std::string At30(29, ' ');  // what lies left of a box drawn from column 30

// Length counts columns, not bytes: the line glyph takes several bytes in UTF-8, so
// std::string(length, c) cannot build it. A length of 0 gives an empty string.
std::string Line(size_t length) {
  std::string line;
  for (size_t i = 0; i < length; ++i) line += "─";
  return line;
}

// A record takes 1 + 6 + 6 + 10 = 23 bytes, flag included, and the header 32 + 3 * 32 + 1 = 129,
// so the file is 129 + 2 * 23 = 175 bytes without an end marker. Tests rely on that figure: two
// such tables make the 350 bytes of the File list. It is returned by value, so a caller can damage
// its own copy.
TableBuilder Orders() {
  TableBuilder b;
  b.AddField("ORDNO", 'N', 6).AddField("CUSTNO", 'N', 6).AddField("PRICE", 'N', 10, 2);
  b.AddRecord({"     1", "    10", "     12.50"});
  b.AddRecord({"     2", "    11", "      3.00"});
  return b;
}

// The Structure screen's list of Orders() titled with the file name, with its index lines:
// a box from column 30, as wide as the widest field line, the clock in its bottom edge.
Picture OrdersList(Scenario& s, const std::string& title, const Picture& indexLines) {
  // The inside is 20 columns wide, so the title may have at most 20 ASCII characters; a longer one
  // would wrap the unsigned subtraction to a huge length. "BAD.DBF" has 7 and is followed by 13
  // line glyphs.
  Picture rows = {At30 + "╓" + title + Line(20 - title.size()) + "╖",
                  At30 + "║ORDNO      N    6   ║", At30 + "║CUSTNO     N    6   ║",
                  At30 + "║PRICE      N   10  2║", At30 + "║Matching Index:     ║"};
  // Taken by copy because the text is padded in place. Names longer than 20 characters would be
  // cut, and the padding fits the columns only for ASCII names.
  for (std::string line : indexLines) {
    line.resize(20, ' ');
    rows.push_back(At30 + "║" + line + "║");
  }
  // 12 line glyphs and the 8 columns of the clock make up the inner width of 20.
  rows.push_back(At30 + "╙" + Line(12) + s.clock.TimeOfDay() + "╜");
  return rows;
}

// The File list of two tables: the count and bytes in the top edge, rows 11 to 14.
Picture TwoTables(Scenario& s, const std::string& bytes, const std::string& first,
                  const std::string& second) {
  // The inside is 17 columns: "2 DBFs, 350 Bytes" above, 9 line glyphs and the clock below. The
  // picture therefore fits only totals of three digits, and callers pass both names already padded
  // to 17.
  const std::string at(30, ' ');
  return {at + "╓2 DBFs, " + bytes + " Bytes╖", at + "║" + first + "║", at + "║" + second + "║",
          at + "╙" + Line(9) + s.clock.TimeOfDay() + "╜"};
}

TEST(StructureScreen, ShowsFieldLinesIndexesAndTheHeaderSummary) {
  Scenario s;
  TableBuilder b;
  // 300 is more than the single length byte of a DBF field descriptor can hold, yet the list must
  // show it whole and leave the decimals column blank.
  b.AddField("NAME", 'C', 300).AddField("PRICE", 'N', 10, 2).AddField("WHEN", 'D', 8);
  b.AddRecord({"A", "1", "19940305"});
  s.dir.Write("ONE.DBF", b.Bytes());
  s.dir.Write("ONE.NTX", NtxWithKey("PRICE"));
  // No keys at all: the first picture is examined, before anything is chosen.
  ASSERT_FALSE(s.Run(s.dir / "ONE.DBF", {}));
  // the legend as far as row 1 holds it, the list centred, the summary on row 25
  Picture screen(25);
  screen[0] = Legend;
  const Picture list = {At30 + "╓ONE.DBF─────────────╖",
                        At30 + "║NAME       C  300   ║",
                        At30 + "║PRICE      N   10  2║",
                        At30 + "║WHEN       D    8   ║",
                        At30 + "║Matching Index:     ║",
                        At30 + "║>ONE.NTX            ║",
                        At30 + "╙────────────" + s.clock.TimeOfDay() + "╜"};
  // Index 9 is row 10, and the seven lines end on row 16. The rows left as empty strings matter
  // too, since comparing all 25 makes any stray output fail.
  std::copy(list.begin(), list.end(), screen.begin() + 9);
  // 319 is the deletion flag and the fields: 1 + 300 + 10 + 8.
  screen[24] = "Updated: 3\\5\\94, 1 Records Length 319 , Fields: 3";
  EXPECT_EQ(s.Rows(1, 25), screen);
  // the bar on the first line
  EXPECT_EQ(s.AttrOf(11, 31, 50), 63);
  // Columns 31 to 50 are the inside of the box, so the bar has to span the whole line, and the
  // next line must not share its attribute.
  EXPECT_EQ(s.AttrOf(12, 31, 50), 27);
  // Fields are counted from 1: field 2 is PRICE, the key expression of ONE.NTX, and field 1 is
  // NAME.
  EXPECT_TRUE(s.session.table.field(2).keyField());
  EXPECT_FALSE(s.session.table.field(1).keyField());
  EXPECT_TRUE(s.Messages().empty());
}

// The texts inside the frame of the list box, from row top to row bottom.
Picture BoxTexts(Scenario& s, int top, int bottom) {
  const std::string side = "║";
  Picture texts;
  for (const std::string& row : s.Rows(top, bottom)) {
    // These are byte offsets of a glyph of several bytes, which is why the text starts at left +
    // side.size() and not at left + 1.
    const size_t left = row.find(side);
    const size_t right = row.rfind(side);
    // Top and bottom edges use other glyphs, so they have no side and drop out. A row with a
    // single side gives right == left and is skipped as well.
    if (left != std::string::npos && right > left)
      texts.push_back(row.substr(left + side.size(), right - left - side.size()));
  }
  return texts;
}

TEST(StructureScreen, Level7NamesTakeTheWidthOfTheLongest) {
  const std::vector<Level7Field> fields = {{"Description", 'C', 10},
                                           {"Length CM", 'N', 20, 4},
                                           {"Name_Of_Exactly_Thirty_Two_Chars", 'C', 5}};
  Scenario s;
  // The record of 36 blanks is the flag and the field widths 10 + 20 + 5.
  s.dir.Write("L7.DBF", Level7Bytes(fields, {std::string(36, ' ')}, 0x04));
  ASSERT_FALSE(s.Run(s.dir / "L7.DBF", {KeyEsc}));  // Esc leaves "No Matching Index"
  // the longest name and a blank: 33 columns before the type letter
  EXPECT_EQ(BoxTexts(s, 1, 24), (Picture{"Description                      C   10   ",
                                         "Length CM                        N   20  4",
                                         "Name_Of_Exactly_Thirty_Two_Chars C    5   ",
                                         "Matching Index:                           "}));
}

// The extract's field list offers the whole names, so a long one picked is extracted.
TEST(StructureScreen, Level7NamesArePickedWholeForAnExtract) {
  const std::vector<Level7Field> fields = {{"Description", 'C', 10},
                                           {"Length CM", 'N', 20, 4},
                                           {"Name_Of_Exactly_Thirty_Two_Chars", 'C', 5}};
  Scenario s;
  s.dir.Write(
      "L7.DBF",
      Level7Bytes(fields, {" " + std::string(10, 'd') + std::string(20, '9') + std::string(5, 'x')},
                  0x04));
  // the three fields picked in turn, the list kept, CR LF, Esc at the conditions
  ASSERT_FALSE(
      s.Run(s.dir / "L7.DBF", std::vector<int>{KeyEsc, KeyEnter, KeyAltE} + Keys("x.txt") +
                                  std::vector<int>{KeyEnter, 'Y', KeyEnter, KeyEnter, KeyEnter,
                                                   KeyEsc, KeyEsc, 'Y', KeyEsc}));
  // The 35 data bytes follow one another without the flag or any separator, then the line end;
  // nothing is written after it.
  EXPECT_EQ(s.dir.Read("x.txt"), std::string(10, 'd') + std::string(20, '9') + "xxxxx\r\n");
}

TEST(StructureScreen, Level7NamesOfARealTableStandApartFromTheirTypes) {
  TABULON_SKIP_WITHOUT_REAL_WORLD();
  Scenario s;
  // This overload throws when the copy fails, so the test stops here and does not go on with a
  // table that is not there.
  std::filesystem::copy_file(RealWorldDir() + "dbase_8c.dbf", s.dir / "dbase_8c.dbf");
  ASSERT_FALSE(s.Run(s.dir / "dbase_8c.dbf", {KeyEsc}));
  // "Description" and "OLE Graphic" fill 11 columns; a twelfth parts them from the type
  EXPECT_EQ(BoxTexts(s, 1, 24),
            (Picture{"ID          +    4   ", "Name        C   30   ", "Species     C   40   ",
                     "Length CM   N   20  4", "Description M   10   ", "OLE Graphic G   10   ",
                     "Matching Index:      "}));
}

TEST(StructureScreen, RecordLengthThatDisagreesIsReportedAndTheScreenStillShows) {
  Scenario s;
  // Only the figure in the header changes. The fields still add up to 23, and the list is drawn
  // from them as usual.
  s.dir.Write("BAD.DBF", Orders().RecordLength(24).Bytes());
  ASSERT_FALSE(s.Run(s.dir / "BAD.DBF", {KeyEsc}));  // Esc leaves "No Matching Index"
  // the flag and the fields take 1 + 6 + 6 + 10 = 23 bytes
  EXPECT_TRUE(s.Shown("DBF Record Length Wrong! Header 24, Fields 23"));
  EXPECT_EQ(s.Rows(10, 15), OrdersList(s, "BAD.DBF", {}));
}

TEST(StructureScreen, HeaderWithoutFieldsShowsOnlyTheIndexHeading) {
  Scenario s;
  // 33 is the 32-byte header and its terminator, with no descriptor between them; a record length
  // of 1 is the deletion flag alone.
  s.dir.Write("EMPTY.DBF", TableBuilder().HeaderLength(33).RecordLength(1).Bytes());
  // Esc leaves "No Matching Index"; the one-line list is shown, not chosen at once
  ASSERT_FALSE(s.Run(s.dir / "EMPTY.DBF", {KeyEsc}));
  Picture screen(25);
  screen[0] = Legend;
  // Boxes are centred on the 80 by 25 screen with halves rounded down. This one is 17 wide and 3
  // high, so (80 - 17) / 2 = 31 columns lie to its left and (25 - 3) / 2 = 11 rows above it, which
  // makes index 11 its top edge.
  const std::string at(31, ' ');
  screen[11] = at + "╓EMPTY.DBF──────╖";
  screen[12] = at + "║Matching Index:║";
  screen[13] = at + "╙───────" + s.clock.TimeOfDay() + "╜";
  screen[24] = "Updated: 3\\5\\94, 0 Records Length 1 , Fields: 0";
  EXPECT_EQ(s.Rows(1, 25), screen);  // and no "No Records, Append?"
  // declining the append question comes back to the screen, and Esc leaves it
  Scenario t;
  t.dir.Write("EMPTY.DBF", TableBuilder().HeaderLength(33).RecordLength(1).Bytes());
  // The first Esc leaves the index question, Enter raises the append question, the second Esc
  // declines it and the third ends the program. RunToEnd would not be satisfied if declining left
  // the program waiting elsewhere.
  t.RunToEnd(t.dir / "EMPTY.DBF", {KeyEsc, KeyEnter, KeyEsc, KeyEsc});
  EXPECT_EQ(t.dir.Read("EMPTY.DBF"), TableBuilder().HeaderLength(33).RecordLength(1).Bytes());
}

TEST(StructureScreen, EscEndsWithOneTableAndReturnsToTheListWithSeveral) {
  {
    Scenario s;
    s.dir.Write("ORDERS.DBF", Orders().Bytes());
    s.dir.Write("ORDERS.NTX", NtxWithKey("ORDNO"));
    // The directory holds a single table, which is opened without a choice in the File list, so
    // the one Esc is pressed on the Structure screen itself.
    s.RunToEnd(s.dir.path(), {KeyEsc});
    EXPECT_EQ(s.exitStatus, 0);
  }
  {
    Scenario s;
    s.dir.Write("ORDERS.DBF", Orders().Bytes());
    s.dir.Write("ORDERS.NTX", NtxWithKey("ORDNO"));
    s.dir.Write("OTHER.DBF", Orders().Bytes());
    // With two tables the list comes first: Enter picks ORDERS.DBF, and the same Esc now leads
    // back to the list and does not end the program.
    ASSERT_FALSE(s.Run(s.dir.path(), {KeyEnter, KeyEsc}));
    EXPECT_EQ(s.Rows(11, 14), TwoTables(s, "350", "ORDERS.DBF       ", "OTHER.DBF        "));
    EXPECT_EQ(s.session.selectedIndex, 1);
  }
}

TEST(StructureScreen, TheFileListCountsTheSizeTheBrowserLeft) {
  struct Case {
    const char* what;
    std::vector<int> browserKeys;  // from the browser on ORDERS to the File list
  };
  // Del comes before pack so that there is a marked record to remove. Zap has no closing Esc
  // because the browser leaves by itself once the table is empty; an extra Esc would go to the
  // File list.
  const std::vector<Case> cases = {
      {"append", {KeyF5, 'A', KeyEsc}},    {"insert", {KeyF5, 'I', KeyEsc}},
      {"eradicate", {KeyF5, 'E', KeyEsc}}, {"pack", {KeyDel, KeyF5, 'K', KeyEsc}},
      {"zap", {KeyF5, 'Z', 'Z'}},  // the browser ends on an empty table
  };
  for (const Case& c : cases) {
    Scenario s;
    s.dir.Write("ORDERS.DBF", Orders().Bytes());
    s.dir.Write("ORDERS.NTX", NtxWithKey("ORDNO"));
    s.dir.Write("OTHER.DBF", Orders().Bytes());
    // The first Enter picks ORDERS in the File list and the second opens the browser from the
    // Structure screen. Esc in the browser returns straight to the File list, not to the Structure
    // screen.
    ASSERT_FALSE(s.Run(s.dir.path(), std::vector<int>{KeyEnter, KeyEnter} + c.browserKeys))
        << c.what;
    // The expected total is taken from the files on disk, so the cases need not know how many
    // bytes an action adds or removes.
    const size_t total = s.dir.Read("ORDERS.DBF").size() + s.dir.Read("OTHER.DBF").size();
    // 350 is the total before the action. If it had not changed, a list showing the old figure
    // would pass unnoticed.
    ASSERT_NE(total, 350u) << c.what;
    EXPECT_EQ(s.Rows(11, 14),
              TwoTables(s, std::to_string(total), "ORDERS.DBF       ", "OTHER.DBF        "))
        << c.what;
  }
  // the first record appended by the Structure screen counts too
  Scenario s;
  TableBuilder empty;
  empty.AddField("ORDNO", 'N', 6).AddField("CUSTNO", 'N', 6).AddField("PRICE", 'N', 10, 2);
  s.dir.Write("ORDERS.DBF", empty.Bytes());
  s.dir.Write("ORDERS.NTX", NtxWithKey("ORDNO"));
  s.dir.Write("OTHER.DBF", Orders().Bytes());
  ASSERT_FALSE(s.Run(s.dir.path(), {KeyEnter, KeyEnter, 'Y', KeyEsc}));
  const size_t total = s.dir.Read("ORDERS.DBF").size() + s.dir.Read("OTHER.DBF").size();
  // 175 is OTHER.DBF, so this holds only if ORDERS.DBF has grown; it rules out a run in which
  // nothing was appended.
  ASSERT_GT(total, empty.Bytes().size() + 175);
  EXPECT_EQ(s.Rows(11, 14),
            TwoTables(s, std::to_string(total), "ORDERS.DBF       ", "OTHER.DBF        "));
}

TEST(StructureScreen, KeysWithoutAnActionOpenTheOptionsMenu) {
  Scenario s;
  s.dir.Write("ORDERS.DBF", Orders().Bytes());
  s.dir.Write("ORDERS.NTX", NtxWithKey("ORDNO"));
  ASSERT_FALSE(s.Run(s.dir / "ORDERS.DBF", {KeyF6}));
  // the legend's items over the list, from the bar's column
  const std::string at(31, ' ');
  // The list takes rows 10 to 16 with the bar on row 11. The menu opens on the row below, from
  // column 32, and its 11 items and two edges fill rows 12 to 24. Of the list's lines there, only
  // the left edge and one more column stay visible: C of CUSTNO, P of PRICE, M of "Matching
  // Index:" and the > of the index.
  EXPECT_EQ(s.Rows(10, 24),
            (Picture{At30 + "╓ORDERS.DBF──────────╖", At30 + "║ORDNO      N    6   ║",
                     At30 + "║C╓Options:────────────╖", At30 + "║P║Enter=View/Edit     ║",
                     At30 + "║M║Help (F1)           ║", At30 + "║>║FldUse (F2)         ║",
                     At30 + "╙─║ChngeFld (F3)       ║", at + "║Path (F4)           ║",
                     at + "║Edit Hdr (F5)       ║", at + "║Print (F9)          ║",
                     at + "║Del=Erase(On Index) ║", at + "║Reindex (Alt-R)     ║",
                     at + "║Language (Alt-L)    ║", at + "║cursor Keys Navigate║",
                     at + "╙────────────" + s.clock.TimeOfDay() + "╜"}));
}

TEST(StructureScreen, EmptyTableOffersToAppendAFirstRecord) {
  Scenario s;
  TableBuilder empty;
  empty.AddField("ORDNO", 'N', 6).AddField("NAME", 'C', 4).EndMarker();
  s.dir.Write("NEW.DBF", empty.Bytes());
  s.dir.Write("NEW.NTX", NtxWithKey("ORDNO"));
  ASSERT_FALSE(s.Run(s.dir / "NEW.DBF", {KeyEnter, 'Y'}));
  std::string bytes = s.dir.Read("NEW.DBF");
  // The extra byte is the end marker. It stood right after the header before the append and has to
  // end up behind the new record, not inside it or doubled.
  ASSERT_EQ(bytes.size(), static_cast<size_t>(empty.headerLength() + empty.recordLength()) + 1);
  // A blank record is 1 + 6 + 4 = 11 spaces; the first is the flag of a record that is not
  // deleted.
  EXPECT_EQ(bytes.substr(static_cast<size_t>(empty.headerLength())), std::string(11, ' ') + "\x1A");
  // The record count is a little-endian 32-bit number at offset 4. The explicit length 4 is needed
  // because the literal contains zero bytes, at which a plain conversion would stop.
  EXPECT_EQ(bytes.substr(4, 4), std::string("\x01\x00\x00\x00", 4));
  // The four bytes before the count, the version and the date of the last update, stay as they
  // were.
  EXPECT_EQ(bytes.substr(0, 4), empty.Bytes().substr(0, 4));
  // the browser on the new record; the index lacks its key
  EXPECT_EQ(s.Rows(1, 3),
            (Picture{"┌ORDNO─┬NAME" + Line(67) + "┐", "│      │" + std::string(71, ' ') + "│",
                     "└──────┴" + Line(71) + "┘"}));
  EXPECT_TRUE(s.Shown("NEW.NTX Now Out Of Step - Reindex On Structure Screen"));
  std::string status = "1/1 Active " + (s.dir / "NEW.DBF") + " Index Stale Search: ";
  // The path depends on the test directory. Without this check a long one would be cut by resize,
  // and the comparison below would fail for a reason hard to see.
  ASSERT_LE(status.size(), 71u);
  status.resize(71, ' ');
  EXPECT_EQ(s.Text(25), status + s.clock.TimeOfDay());
}

TEST(StructureScreen, DecliningTheAppendReturnsToTheScreen) {
  Scenario s;
  TableBuilder empty;
  empty.AddField("ORDNO", 'N', 6);
  s.dir.Write("NEW.DBF", empty.Bytes());
  s.dir.Write("NEW.NTX", NtxWithKey("ORDNO"));
  ASSERT_FALSE(s.Run(s.dir / "NEW.DBF", {KeyEnter, 'N'}));
  EXPECT_EQ(s.dir.Read("NEW.DBF"), empty.Bytes());
  const std::string at(30, ' ');
  // ORDNO has no decimals, so the field line ends at its width and the inside is 17 columns, not
  // the 20 of OrdersList, where PRICE adds its decimals.
  EXPECT_EQ(s.Rows(11, 15), (Picture{at + "╓NEW.DBF──────────╖", at + "║ORDNO      N    6║",
                                     at + "║Matching Index:  ║", at + "║>NEW.NTX         ║",
                                     at + "╙─────────" + s.clock.TimeOfDay() + "╜"}));
}

TEST(StructureScreen, AppendNeverWritesOverBytesStoredAfterTheHeader) {
  // A damaged count of 0 over stored records: the blank record would replace record 1.
  Scenario s;
  TableBuilder damaged = Orders();
  damaged.RecordCount(0).EndMarker();
  s.dir.Write("LOST.DBF", damaged.Bytes());
  s.dir.Write("LOST.NTX", NtxWithKey("ORDNO"));
  // The count of 0 makes the table look empty, so the append is offered and accepted as usual; the
  // stored bytes after the header are what stops it. A lone end marker there does not count as
  // data, as the append to NEW.DBF shows.
  ASSERT_FALSE(s.Run(s.dir / "LOST.DBF", {KeyEnter, 'Y'}));
  EXPECT_EQ(s.dir.Read("LOST.DBF"), damaged.Bytes());
  EXPECT_TRUE(s.Shown("Data Follows Header, Not Appended!"));
  EXPECT_EQ(s.Rows(10, 16), OrdersList(s, "LOST.DBF", {">LOST.NTX"}));
}

TEST(StructureScreen, FailingAppendLeavesTheTableAsItWas) {
  // If the first write fails, nothing may have changed yet; if the second fails, what the first
  // one wrote has to be taken back.
  for (int failingWrite : {1, 2}) {
    Scenario s;
    TableBuilder empty;
    empty.AddField("ORDNO", 'N', 6).EndMarker();
    s.dir.Write("NEW.DBF", empty.Bytes());
    s.dir.Write("NEW.NTX", NtxWithKey("ORDNO"));
    int writes = 0;
    // The hook returns the error a call should fail with, or 0 to let it through. The && keeps
    // other calls from being counted, and only the one numbered write fails, so later writes that
    // restore the file succeed.
    s.files.SetFaultHook([&](platform::FileCall call, const std::string&) {
      return call == platform::FileCall::Write && ++writes == failingWrite ? EIO : 0;
    });
    ASSERT_FALSE(s.Run(s.dir / "NEW.DBF", {KeyEnter, 'Y'}));
    EXPECT_TRUE(s.Shown("Write Error On Record #:  1")) << failingWrite;
    EXPECT_EQ(s.dir.Read("NEW.DBF"), empty.Bytes()) << failingWrite;
    const std::string at(30, ' ');
    EXPECT_EQ(s.Rows(11, 15), (Picture{at + "╓NEW.DBF──────────╖", at + "║ORDNO      N    6║",
                                       at + "║Matching Index:  ║", at + "║>NEW.NTX         ║",
                                       at + "╙─────────" + s.clock.TimeOfDay() + "╜"}))
        << failingWrite;
  }
}

// 20 bytes are fewer than the 32 of a header. 40 bytes hold the whole header but only 8 bytes of
// the first 32-byte descriptor, so the error moves on to the fields.
TEST(StructureScreen, LoadFailuresAreReportedAndTheProgramGoesOn) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;  // before the path
  } cases[] = {
      {"shorter than a header", std::string(20, '\x03'), "Read Error On Header: "},
      {"descriptors cut short", Orders().Bytes().substr(0, 40), "Read Error On Fields: "},
  };
  for (const auto& c : cases) {
    Scenario s;
    s.dir.Write("BAD.DBF", c.bytes);
    s.dir.Write("GOOD.DBF", Orders().Bytes());
    ASSERT_FALSE(s.Run(s.dir.path(), {KeyEnter})) << c.what;
    EXPECT_TRUE(s.Shown(c.message + s.dir.path() + "/BAD.DBF")) << c.what;
    // A table that cannot be loaded still counts in the list: 20 + 175 = 195 bytes in the first
    // case, 40 + 175 = 215 in the second.
    const std::string bytes = std::to_string(c.bytes.size() + Orders().Bytes().size());
    EXPECT_EQ(s.Rows(11, 14), TwoTables(s, bytes, "BAD.DBF          ", "GOOD.DBF         "))
        << c.what;
  }
}

TEST(StructureScreen, ALoneTableThatCannotBeLoadedLeavesTheListShown) {
  Scenario s;
  s.dir.Write("BAD.DBF", std::string(10, 'x'));
  ASSERT_FALSE(s.Run(s.dir.path(), {}));
  // Exactly one message: a lone table is opened without being asked for, and after a failure it
  // must not be tried again in a loop.
  EXPECT_EQ(s.Messages().size(), 1u);
  const std::string at(31, ' ');
  EXPECT_EQ(s.Rows(12, 14), (Picture{at + "╓1 DBFs, 10 Bytes╖", at + "║BAD.DBF         ║",
                                     at + "╙────────" + s.clock.TimeOfDay() + "╜"}));
}

TEST(StructureScreen, OpenErrorRereadsTheDirectory) {
  Scenario s;
  s.dir.Write("A.DBF", Orders().Bytes());
  s.dir.Write("B.DBF", Orders().Bytes());
  // Only opening fails. The file is still in the directory, so the list shown after the message
  // names both tables and their full 350 bytes.
  s.files.SetFaultHook([](platform::FileCall call, const std::string& path) {
    return call == platform::FileCall::Open && path.ends_with("A.DBF") ? EACCES : 0;
  });
  ASSERT_FALSE(s.Run(s.dir.path(), {KeyEnter}));
  EXPECT_TRUE(s.Shown("Open Error On: " + s.dir.path() + "/A.DBF"));
  EXPECT_EQ(s.Rows(11, 14), TwoTables(s, "350", "A.DBF            ", "B.DBF            "));
}

TEST(StructureScreen, ALoneTableTheBrowserCannotOpenEndsUpWaitingOnTheList) {
  Scenario s;
  s.dir.Write("A.DBF", Orders().Bytes());
  s.dir.Write("A.NTX", NtxWithKey("ORDNO"));
  int opens = 0;
  // the Structure screen reads the table; every open after that fails
  s.files.SetFaultHook([&](platform::FileCall call, const std::string& path) {
    // The name is tested before the counter is raised, so opening A.NTX does not use up the one
    // open that is let through.
    return call == platform::FileCall::Open && path.ends_with("A.DBF") && ++opens > 1 ? EACCES : 0;
  });
  // No key is scripted, so it is the argument with its ",2" that leads on to the browser.
  ASSERT_FALSE(s.Run(s.dir / "A.DBF,2", {}));
  // the browser's open error, then the Structure screen's; then it waits for the user
  EXPECT_EQ(s.Messages().size(), 2u);
}

TEST(StructureScreen, DelOnAnIndexLineDeletesTheFileAfterYes) {
  Scenario s;
  s.dir.Write("ORDERS.DBF", Orders().Bytes());
  s.dir.Write("ORDERS.NTX", NtxWithKey("ORDNO"));
  s.dir.Write("OTHER.DBF", Orders().Bytes());
  // lines: 3 fields, "Matching Index:", then the index line (5)
  ASSERT_FALSE(s.Run(s.dir / "ORDERS.DBF", {KeyEnd, KeyDel, 'Y'}));
  EXPECT_FALSE(s.dir.Exists("ORDERS.NTX"));
  // the list is built again, finds no index and asks
  EXPECT_EQ(s.Rows(14, 18), (Picture{At30 + "╓No Matching Index╖", At30 + "║Search           ║",
                                     At30 + "║Specify          ║", At30 + "║None             ║",
                                     At30 + "╙─────────" + s.clock.TimeOfDay() + "╜"}));
}

TEST(StructureScreen, AnIndexFileThatCannotBeDeletedIsReported) {
  Scenario s;
  s.dir.Write("ORDERS.DBF", Orders().Bytes());
  s.dir.Write("ORDERS.NTX", NtxWithKey("ORDNO"));
  s.files.SetFaultHook([](platform::FileCall call, const std::string&) {
    return call == platform::FileCall::Remove ? EACCES : 0;
  });
  ASSERT_FALSE(s.Run(s.dir / "ORDERS.DBF", {KeyEnd, KeyDel, 'Y'}));
  EXPECT_TRUE(s.dir.Exists("ORDERS.NTX"));
  // Comparing the whole list of messages also shows that the failure is reported once and nothing
  // else is said.
  EXPECT_EQ(s.Messages(),
            std::vector<std::string>{"Delete Error On: " + s.dir.path() + "/ORDERS.NTX"});
  // the list is built again and still names the index
  EXPECT_EQ(s.Rows(10, 16), OrdersList(s, "ORDERS.DBF", {">ORDERS.NTX"}));
}

TEST(StructureScreen, FileSizeThatDisagreesWithTheHeaderIsReportedAndTheTableOpens) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> messages;
  };
  const std::string orders = Orders().Bytes();
  // The actual count is the bytes after the header divided by the record length: (175 - 129) / 23
  // = 2. Two stray bytes leave a remainder and give "Bad File Size", while a single 0x1A at the
  // end is accepted. In the last case the records start at 130, not 129; the one byte too many is
  // no end marker, so the size is reported as well, after the start. Read as signed, the largest
  // count would appear as -1.
  const Case cases[] = {
      {"agrees", orders, {}},
      {"an end-of-file marker after the records", orders + "\x1A", {}},
      {"the header counts more records than the file holds",
       Orders().RecordCount(5).Bytes(),
       {"ORDERS.DBF Header= 5, Actual= 2"}},
      {"stray bytes after the records", orders + "xy", {"ORDERS.DBF Bad File Size"}},
      // the largest count a header can hold, read unsigned
      {"a count of 2^32 - 1",
       Orders().RecordCount(4294967295).Bytes(),
       {"ORDERS.DBF Header= 4294967295, Actual= 2"}},
      // a byte after the terminator puts every record a byte late
      {"records that start a byte after the header length",
       orders.substr(0, static_cast<size_t>(Orders().headerLength())) + '\0' +
           orders.substr(static_cast<size_t>(Orders().headerLength())),
       {"Records Start At Byte " + std::to_string(Orders().headerLength() + 1),
        "ORDERS.DBF Bad File Size"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    s.dir.Write("ORDERS.DBF", c.bytes);
    s.dir.Write("ORDERS.NTX", NtxWithKey("ORDNO"));
    ASSERT_FALSE(s.Run(s.dir / "ORDERS.DBF", {}));
    EXPECT_EQ(s.Messages(), c.messages);
    for (const std::string& message : c.messages) EXPECT_TRUE(s.Shown(message));
    EXPECT_EQ(s.Rows(10, 16), OrdersList(s, "ORDERS.DBF", {">ORDERS.NTX"}));
  }
}

TEST(StructureScreen, EnterOnAnIndexLineShowsItsHeader) {
  Scenario s;
  s.dir.Write("ORDERS.DBF", Orders().Bytes());
  s.dir.Write("ORDERS.NTX", NtxWithKey("ORDNO"));
  ASSERT_FALSE(s.Run(s.dir / "ORDERS.DBF", {KeyEnd, KeyEnter}));
  // a box titled with the index file's path, one line a value, wherever the path's length
  // puts it; last, why the keys of this header-only file were not compared with the table
  const std::string path = s.dir / "ORDERS.NTX";
  // Eight values and two edges make the ten rows. The key length is 6, so an item size of 14 would
  // be needed before the keys could be compared; the header holds 0, and the last line gives that
  // as the reason.
  EXPECT_EQ(TrimmedLeft(s.Rows(14, 23)),
            TitledBox(path,
                      {"Key Length = 6", "Updates = 0", "Item Size = 0", "Root Page: 0",
                       "Free List: 0", "Not Unique", "Key: ORDNO",
                       "Not Checked: item size 0 is not the key length + 8 (offset 12)"},
                      s.clock.TimeOfDay()));
  EXPECT_EQ(s.Text(25), path);
}

TEST(StructureScreen, EnterOnAnIndexLineWhoseFileWasDeletedReportsIt) {
  Scenario t;
  t.dir.Write("ORDERS.DBF", Orders().Bytes());
  t.dir.Write("ORDERS.NTX", NtxWithKey("ORDNO"));
  int opens = 0;
  t.files.SetFaultHook([&](platform::FileCall call, const std::string& path) {
    // the index is readable while the table loads, gone when the line is chosen
    return call == platform::FileCall::Open && path.ends_with(".NTX") && ++opens > 1 ? ENOENT : 0;
  });
  ASSERT_FALSE(t.Run(t.dir / "ORDERS.DBF", {KeyEnd, KeyEnter}));
  EXPECT_TRUE(t.Shown("Open Error On: " + t.dir.path() + "/ORDERS.NTX"));
  // The hook only makes opening fail; the file stays on disk, so the list still names it.
  EXPECT_EQ(t.Rows(10, 16), OrdersList(t, "ORDERS.DBF", {">ORDERS.NTX"}));
}

TEST(StructureScreen, InsOnAnIndexLineSearchesTheDirectory) {
  Scenario s;
  s.dir.Write("ORDERS.DBF", Orders().Bytes());
  s.dir.Write("ORDERS.NTX", NtxWithKey("ORDNO"));
  // The name has nothing in common with the table's, but the key CUSTNO is one of its fields, and
  // the search has to find the file by that.
  s.dir.Write("ZZ.NTX", NtxWithKey("CUSTNO"));
  ASSERT_FALSE(s.Run(s.dir / "ORDERS.DBF", {KeyEnd, KeyIns}));
  EXPECT_TRUE(s.Shown("Index Search"));
  // written from the line Ins was pressed on: the table's own index again, then ZZ
  EXPECT_EQ(s.Rows(9, 16), OrdersList(s, "ORDERS.DBF", {">ORDERS.NTX", ">ZZ.NTX"}));
}

TEST(StructureScreen, F5StartsTheExternalEditorWithThePathAsOneArgument) {
  Scenario s;
  s.dir.Write("my table.DBF", Orders().Bytes());
  s.dir.Write("zz.DBF", Orders().Bytes());
  // Names the program to start; the tests that leave this variable unset expect ZEPHO.
  s.processes.environment["TABULON_ZEPHO"] = "myeditor";
  ASSERT_FALSE(s.Run(s.dir.path(), {KeyEnter, KeyEsc, KeyF5}));
  ASSERT_EQ(s.processes.runs.size(), 1u);
  // The blank in the file name must not split the path: the argument list has exactly two entries.
  EXPECT_EQ(s.processes.runs[0],
            (std::vector<std::string>{"myeditor", s.dir.path() + "/my table.DBF"}));
  EXPECT_EQ(s.Rows(11, 14), TwoTables(s, "350", "my table.DBF     ", "zz.DBF           "));
}

TEST(StructureScreen, ATableNameThatLooksLikeAnOptionReachesTheEditorAsAPath) {
  Scenario s;
  s.dir.Write("-x.DBF", Orders().Bytes());
  s.dir.Write("zz.DBF", Orders().Bytes());
  // The current directory belongs to the whole process. It is put back before the first ASSERT,
  // because a failing ASSERT leaves the function at once and later tests would run in this test's
  // directory.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(s.dir.path());
  const bool ended = s.Run("", {KeyEnter, KeyEsc, KeyF5});
  std::filesystem::current_path(previous);
  ASSERT_FALSE(ended);
  ASSERT_EQ(s.processes.runs.size(), 1u);
  // A bare "-x.DBF" could be read as an option by the program that receives it; the leading "./"
  // makes it a path.
  EXPECT_EQ(s.processes.runs[0], (std::vector<std::string>{"ZEPHO", "./-x.DBF"}));
}

TEST(StructureScreen, EditorThatCannotStartIsReported) {
  Scenario s;
  s.dir.Write("A.DBF", Orders().Bytes());
  s.dir.Write("A.NTX", NtxWithKey("ORDNO"));
  s.processes.found = false;
  ASSERT_FALSE(s.Run(s.dir / "A.DBF", {KeyF5}));
  EXPECT_TRUE(s.Shown("Cannot Start: ZEPHO"));
}

}  // namespace
}  // namespace tabulon::testing
