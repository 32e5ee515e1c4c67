// Tables whose character bytes are in another code page than CP437: shown, edited and
// searched in it, one byte to a cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/key_codes.h"
#include "support/scenario.h"
#include "support/table_builder.h"

namespace tabulon::testing {
namespace {

// The keys that type the text, CP437 or not.
std::vector<int> Typed(std::u32string_view text) {
  std::vector<int> keys;
  for (char32_t c : text) keys.push_back(platform::HeadlessConsole::CharacterKey(c));
  return keys;
}

std::string WithLanguageByte(std::string table, uint8_t value) {
  table[29] = static_cast<char>(value);
  return table;
}

TableBuilder People(const std::vector<std::string>& names, const std::string& field = "NAME") {
  TableBuilder b;
  b.AddField(field, 'C', 12).AddField("QTY", 'N', 3);
  for (const std::string& name : names) b.AddRecord({name, "  1"});
  b.EndMarker();
  return b;
}

// From the command tail: Enter takes the table from the File list, Enter on its first
// field line opens the browser.
const std::vector<int> OpenBrowser = {KeyEnter, KeyEnter};
// The language menu's items from CP437 down: CP1251 is the 7th, UTF-8 the 10th.
const std::vector<int> ChooseCp1251 = std::vector<int>{KeyAltL} + Repeat(KeyDown, 6) + Keys("\r");
const std::vector<int> ChooseUtf8 = std::vector<int>{KeyAltL} + Repeat(KeyDown, 9) + Keys("\r");

TEST(CodePageScreens, Utf8ValuesShowTheirCharactersOnTheFirstByteAndMarksAfter) {
  Scenario s;
  const std::string table = People({"Gr\xC3\xBC\xC3\x9F"
                                    "e",
                                    "\xD0\x96\xD0\xB8\xD1\x82", "cut \xD0"})
                                .Bytes();
  s.dir.Write("T.DBF", table);
  s.dir.Write("T.CPG", "UTF-8\n");
  ASSERT_FALSE(s.Run(s.dir / "T.DBF", OpenBrowser));
  EXPECT_EQ(s.Text(1),
            "┌NAME────────┬QTY──────────────────────────────────────────────────────────────┐");
  EXPECT_EQ(s.Text(2),
            "│Grü·ß·e     │  1                                                              │");
  EXPECT_NE(s.Text(25).find("T.DBF UTF-8 Search: "), std::string::npos) << s.Text(25);
  // the current cell's colour covers every byte's cell, marks included
  EXPECT_EQ(s.AttrOf(2, 2, 13), s.Attr(2, 2));

  Scenario list;
  list.dir.Write("T.DBF", table);
  list.dir.Write("T.CPG", "utf-8");
  ASSERT_FALSE(list.Run(list.dir / "T.DBF", OpenBrowser + std::vector<int>{KeyF3}));
  EXPECT_EQ(list.Text(2), "│Grü·ß·e     │  1│");
  EXPECT_EQ(list.Text(3), "│Ж·и·т·      │  1│");
  // a character cut at the field's end is a stray byte: its CP437 glyph
  EXPECT_EQ(list.Text(4), "│cut ╨       │  1│");
  EXPECT_EQ(list.dir.Read("T.DBF"), table);
}

TEST(CodePageScreens, LanguageByteNamesTheCodePageOfValuesAndFieldNames) {
  Scenario s;
  // "ИМЯ" and "Привет" in 1251; 0xC2 ("В") is a top joint in CP437 and stays a letter
  const std::string table = WithLanguageByte(
      People({"\xCF\xF0\xE8\xE2\xE5\xF2", "\xC2\xC2"}, "\xC8\xCC\xDF\xC2").Bytes(), 0xC9);
  s.dir.Write("T.DBF", table);
  ASSERT_FALSE(s.Run(s.dir / "T.DBF", {KeyEnter}));
  EXPECT_TRUE(s.ScreenShows("ИМЯВ       C   12")) << s.console.grid().Dump();
  EXPECT_EQ(s.Text(25), "Updated: 3\\5\\94, 2 Records Length 16 , Fields: 2 CP1251");

  Scenario list;
  list.dir.Write("T.DBF", table);
  ASSERT_FALSE(list.Run(list.dir / "T.DBF", OpenBrowser + std::vector<int>{KeyF3}));
  EXPECT_EQ(list.Text(1), "┌ИМЯВ────────┬QTY┐");
  EXPECT_EQ(list.Text(2), "│Привет      │  1│");
  EXPECT_EQ(list.Text(3), "│ВВ          │  1│");
  EXPECT_EQ(list.Text(24), "└ИМЯВ────────┴QTY┘");
  EXPECT_EQ(list.dir.Read("T.DBF"), table);
}

TEST(CodePageScreens, TypedCharactersAreWrittenAsTheCodePagesBytes) {
  const struct {
    const char* what;
    const char* cpg;
    std::u32string typed;
    std::string written;  // the NAME field's 12 bytes afterwards
  } cases[] = {
      {"1251", "1251", U"Жу",
       "\xC6\xF3"
       "CDEF      "},
      // each typed character takes the place of one, the rest moving right over blanks
      {"UTF-8: one cell per byte", "UTF-8", U"Жé",
       "\xD0\x96\xC3\xA9"
       "CDEF    "},
      {"UTF-8 of four bytes", "UTF-8", U"\U0001F600",
       "\xF0\x9F\x98\x80"
       "BCDEF   "},
      {"1252 from a CP437 key", "1252", U"é",
       "\xE9"
       "BCDEF      "},
  };
  for (const auto& c : cases) {
    Scenario s;
    const TableBuilder b = People({"ABCDEF"});
    s.dir.Write("T.DBF", b.Bytes());
    s.dir.Write("T.CPG", c.cpg);
    ASSERT_FALSE(s.Run(s.dir / "T.DBF", OpenBrowser + Typed(c.typed) + Keys("\r")));
    std::string expected = b.Bytes();
    expected.replace(static_cast<size_t>(b.headerLength()) + 1, 12, c.written);
    EXPECT_EQ(s.dir.Read("T.DBF"), expected) << c.what;
    EXPECT_EQ(s.ui.beeps, 0) << c.what;
  }
}

TEST(CodePageScreens, ACharacterTheCodePageLacksIsRefusedWithABeep) {
  Scenario s;
  const std::string table = People({"ABCDEF"}).Bytes();
  s.dir.Write("T.DBF", table);
  s.dir.Write("T.CPG", "CP1251");
  // é has no place in 1251, neither as the first key nor inside the edit; € has one
  ASSERT_FALSE(
      s.Run(s.dir / "T.DBF", OpenBrowser + Typed(U"é") + Keys("\r") + Typed(U"é€") + Keys("\r")));
  EXPECT_EQ(s.ui.beeps, 2);
  std::string expected = table;
  expected[static_cast<size_t>(People({}).headerLength()) + 1] = '\x88';
  EXPECT_EQ(s.dir.Read("T.DBF"), expected);
}

TEST(CodePageScreens, AltLPicksACodePageForTheRunAndWritesNothing) {
  Scenario s;
  const std::string table = People({"\xCF\xF0\xE8\xE2\xE5\xF2"}).Bytes();
  s.dir.Write("T.DBF", table);
  ASSERT_FALSE(s.Run(s.dir / "T.DBF", OpenBrowser));
  EXPECT_TRUE(s.Text(2).starts_with("│╧≡ΦΓσ≥      │")) << s.Text(2);
  EXPECT_EQ(s.Text(25).find("CP"), std::string::npos);

  Scenario chosen;
  chosen.dir.Write("T.DBF", table);
  ASSERT_FALSE(chosen.Run(chosen.dir / "T.DBF", OpenBrowser + ChooseCp1251));
  EXPECT_EQ(chosen.Text(2),
            "│Привет      │  1                                                              │");
  EXPECT_NE(chosen.Text(25).find("T.DBF CP1251 Search: "), std::string::npos);

  // the choice holds when the table is opened again in the run; the Structure screen has
  // the key too
  Scenario again;
  again.dir.Write("T.DBF", table);
  ASSERT_FALSE(again.Run(again.dir / "T.DBF",
                         OpenBrowser + ChooseCp1251 + std::vector<int>{KeyEsc, KeyEnter}));
  EXPECT_TRUE(again.Text(25).ends_with(" CP1251")) << again.Text(25);
  Scenario structure;
  structure.dir.Write("T.DBF", table);
  ASSERT_FALSE(structure.Run(structure.dir / "T.DBF", std::vector<int>{KeyEnter} + ChooseUtf8));
  EXPECT_TRUE(structure.Text(25).ends_with(" UTF-8")) << structure.Text(25);
  for (const Scenario* run : {&s, &chosen, &again, &structure}) {
    EXPECT_EQ(run->dir.Read("T.DBF"), table);
    EXPECT_FALSE(std::filesystem::exists(run->dir / "T.CPG"));
  }
}

TEST(CodePageScreens, SearchesAndConditionsMatchTheTablesBytes) {
  Scenario s;
  const std::string table = People({"plain", "caf\xC3\xA9"}).Bytes();
  s.dir.Write("T.DBF", table);
  s.dir.Write("T.CPG", "UTF-8");
  // "CAFé" typed as CP437 into the search prompt finds the UTF-8 bytes, a-z folded
  ASSERT_FALSE(s.Run(s.dir / "T.DBF", OpenBrowser + std::vector<int>{KeyAltS} + Keys("CAF\x82\r")));
  EXPECT_EQ(s.session.browser.currentRecord, 2);
  EXPECT_TRUE(s.Text(25).starts_with("2/2 ")) << s.Text(25);
}

TEST(CodePageScreens, UnknownNamesFallBackAndSaySo) {
  Scenario s;
  const std::string table = WithLanguageByte(People({"\xCF\xF0\xE8\xE2\xE5\xF2"}).Bytes(), 0xC9);
  s.dir.Write("T.DBF", table);
  s.dir.Write("T.cpg", "KOI8-R");
  ASSERT_FALSE(s.Run(s.dir / "T.DBF", {KeyEnter}));
  EXPECT_TRUE(s.Shown("Unknown Code Page In: " + (s.dir / "T.cpg") + ", Using CP1251"));
  EXPECT_TRUE(s.Text(25).ends_with(" CP1251"));

  Scenario unknownByte;
  unknownByte.dir.Write("T.DBF", WithLanguageByte(table, 0x7B));
  ASSERT_FALSE(unknownByte.Run(unknownByte.dir / "T.DBF", {KeyEnter}));
  EXPECT_TRUE(unknownByte.Messages().empty());
  EXPECT_EQ(unknownByte.Text(25),
            "Updated: 3\\5\\94, 1 Records Length 16 , Fields: 2 Language Byte 7Bh Unknown");
  EXPECT_EQ(unknownByte.dir.Read("T.DBF"), WithLanguageByte(table, 0x7B));
}

}  // namespace
}  // namespace tabulon::testing
