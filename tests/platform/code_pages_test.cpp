#include "platform/code_pages.h"

#include <gtest/gtest.h>

#include "platform/cell_grid.h"
#include "ui/screen.h"

namespace tabulon::platform {
namespace {

TEST(CodePages, CpgTextsNameTheirCodePage) {
  const struct {
    const char* text;
    std::optional<CodePage> page;
  } cases[] = {
      {"UTF-8", CodePage::Utf8},       {" utf8\r\n", CodePage::Utf8},
      {"1252", CodePage::Cp1252},      {"cp1251", CodePage::Cp1251},
      {"CP1251\n", CodePage::Cp1251},  {"Windows-1250", CodePage::Cp1250},
      {"ANSI 1252", CodePage::Cp1252}, {"ISO-8859-1", CodePage::Iso8859_1},
      {"88591", CodePage::Iso8859_1},  {"iso_8859_1", CodePage::Iso8859_1},
      {"866", CodePage::Cp866},        {"OEM 850", CodePage::Cp850},
      {"IBM852", CodePage::Cp852},     {"437", CodePage::Cp437},
      {"865", CodePage::Cp865},        {"KOI8-R", std::nullopt},
      {"1253", std::nullopt},          {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(CodePageFromText(c.text), c.page) << c.text;
}

// Facts of the code pages, as the Debian python3 codecs give them.
TEST(CodePages, TableBytesDecodeAsTheirCodePage) {
  const struct {
    CodePage page;
    std::string bytes;
    std::string text;
  } cases[] = {
      {CodePage::Cp1251, "\xCF\xF0\xE8\xE2\xE5\xF2 \xA8\xB8", "Привет Ёё"},
      {CodePage::Cp866, "\x8F\xE0\xA8\xA2\xA5\xE2 \xF0\xF1", "Привет Ёё"},
      {CodePage::Cp1252, "\x80 \xE9\xDF\x9C", "€ éßœ"},
      {CodePage::Cp1250, "\xA5\xB9\x8A\x9A", "ĄąŠš"},
      {CodePage::Cp852, "\xA4\xA5\xE6\xE7", "ĄąŠš"},
      {CodePage::Cp850, "\x9B\x9D\xD0", "øØð"},
      {CodePage::Cp865, "\x9B\x9D\xAF", "øØ¤"},
      {CodePage::Iso8859_1, "\xE9\xFF\xA4", "éÿ¤"},
      {CodePage::Cp437, "\xC4\x82", "─é"},
      {CodePage::Utf8,
       "Gr\xC3\xBC\xC3\x9F"
       "e",
       "Grüße"},
      // undefined bytes, C1 controls and bytes outside well-formed UTF-8 show as in 437
      {CodePage::Cp1252, "\x81", "ü"},
      {CodePage::Iso8859_1, "\x82", "é"},
      {CodePage::Utf8, "\xC3(\xC0\xAF\xED\xA0\x80", "├(└»φáÇ"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TableTextToUtf8(c.bytes, c.page), c.text) << CodePageName(c.page);
}

TEST(CodePages, CharactersAreStoredAsTheirCodePagesBytesOrRefused) {
  EXPECT_EQ(EncodeCharacter(CodePage::Cp1251, U'Ж'), "\xC6");
  EXPECT_EQ(EncodeCharacter(CodePage::Cp866, U'ж'), "\xA6");
  EXPECT_EQ(EncodeCharacter(CodePage::Utf8, U'Ж'), "\xD0\x96");
  EXPECT_EQ(EncodeCharacter(CodePage::Utf8, U'€'), "\xE2\x82\xAC");
  EXPECT_EQ(EncodeCharacter(CodePage::Utf8, U'\U0001F600'), "\xF0\x9F\x98\x80");
  EXPECT_EQ(EncodeCharacter(CodePage::Cp1252, U'€'), "\x80");
  EXPECT_EQ(EncodeCharacter(CodePage::Cp437, U'é'), "\x82");
  EXPECT_EQ(EncodeCharacter(CodePage::Cp1252, U'a'), "a");
  EXPECT_EQ(EncodeCharacter(CodePage::Cp1251, U'é'), "");
  EXPECT_EQ(EncodeCharacter(CodePage::Cp437, U'Ж'), "");
  EXPECT_EQ(EncodeCharacter(CodePage::Iso8859_1, U'€'), "");
  EXPECT_EQ(EncodeCharacter(CodePage::Utf8, 0xD800), "");
  // a search text in the table's bytes and back
  const struct {
    CodePage page;
    std::string text;                  // UTF-8
    std::optional<std::string> bytes;  // in the page
  } cases[] = {
      {CodePage::Utf8, "CAF\xC3\xA9\t", "CAF\xC3\xA9\t"},
      {CodePage::Cp1252, "CAF\xC3\xA9", "CAF\xE9"},
      {CodePage::Cp437, "CAF\xC3\xA9", "CAF\x82"},
      {CodePage::Cp1251, "\xD1\x83\xD1\x87\xD1\x80", "\xF3\xF7\xF0"},  // учр
      {CodePage::Cp1251, "\xC3\xA9", std::nullopt},                    // é has no place
      {CodePage::Cp1252, "\xC3", std::nullopt},                        // no UTF-8
      {CodePage::Utf8, "\xFF", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FromUtf8(c.text, c.page), c.bytes) << c.text;
    if (c.bytes) {
      EXPECT_EQ(DecodeTableText(*c.bytes, c.page), c.text) << c.text;
    }
  }
}

// One byte, one cell: a UTF-8 character shows on its first byte's cell, a mark on the
// others; a character the screen's edge cuts shows only marks.
TEST(CodePages, Utf8CellsShowCharactersMarksAndStrayBytes) {
  CellGrid grid;
  ui::Screen screen(grid, ui::ColourSetFor(false));
  const std::string field =
      "\xD0\x96"
      "a\xE2\x82\xAC\xFF\xC3";
  screen.PutTableText(field, 1, 1, 31, CodePage::Utf8);
  EXPECT_TRUE(grid.RowText(1).starts_with("Ж·a€··\u00a0├ ")) << grid.RowText(1);
  screen.PutTableText("ab\xD0\x96", 3, 2, 1, 31, CodePage::Utf8);
  EXPECT_TRUE(grid.RowText(2).starts_with("ab· ")) << grid.RowText(2);
  for (int col = 1; col <= 7; ++col) EXPECT_EQ(grid.Attr(1, col), 31);

  // a cell overwritten by program text leaves its character's first byte undecodable
  grid.Set(1, 2, 'x', 7);
  EXPECT_TRUE(grid.RowText(1).starts_with("╨xa€")) << grid.RowText(1);
  // a saved and restored window keeps the tags
  screen.PutTableText(field, 5, 1, 31, CodePage::Utf8);
  const std::string before = grid.RowText(5);
  screen.SaveWindow(4, 1, 6, 20);
  screen.DrawBox(4, 1, 6, 20);
  screen.RestoreWindow();
  EXPECT_EQ(grid.RowText(5), before);
}

}  // namespace
}  // namespace tabulon::platform
