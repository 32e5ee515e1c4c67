// Tables written in other code pages by real writers, shown with the characters their
// readers read from the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/code_pages.h"
#include "platform/key_codes.h"
#include "support/child_expectations.h"
#include "platform/text.h"
#include "support/real_world.h"
#include "support/scenario.h"

namespace tabulon::testing {
namespace {

bool Installed(const std::string& path) {
  return std::filesystem::exists(path);
}

// The screen's rows with the continuation marks of UTF-8 cells taken out.
std::string ScreenWithoutMarks(const Headless& h) {
  std::string text;
  for (int row = 1; row <= 25; ++row) text += h.Row(row) + "\n";
  const std::string mark = "\u00b7";
  for (size_t at; (at = text.find(mark)) != std::string::npos;) text.erase(at, mark.size());
  return text;
}

class WrittenInCodePages : public ::testing::Test {
 protected:
  // What dbfread reads from the table: its field names and the C values of record 1, one
  // a line; the encoding as given, or guessed by dbfread from the language byte.
  std::vector<std::string> ReadByDbfread(const std::string& table, const std::string& encoding) {
    const std::string script = R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding=sys.argv[2] or None)
record = next(iter(t))
lines = list(t.field_names)
lines += [v for f, v in zip(t.fields, record.values()) if f.type == 'C']
open(sys.argv[3], 'w', encoding='utf-8').write('\n'.join(lines))
)";
    EXPECT_TRUE(ExitedWithZero(
        RunChild({"/usr/bin/python3", "-c", script, table, encoding, work / "read.txt"})));
    std::vector<std::string> lines;
    std::istringstream in(work.Read("read.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Opens the table's browser and checks every name and value dbfread read is shown, and
  // printed (F9 to the printer) in UTF-8.
  void ExpectShownAsRead(const std::string& table, const std::string& encoding,
                         const std::vector<int>& keys, const std::string& suffix) {
    const std::vector<std::string> read = ReadByDbfread(table, encoding);
    ASSERT_FALSE(read.empty());
    Scenario s;
    const std::string path = CopyInto(s, table);
    const std::string before = ReadFileBytes(path);
    ASSERT_FALSE(s.Run(path, keys + std::vector<int>{KeyF9, KeyEnter}));
    const std::string screen = ScreenWithoutMarks(s);
    ASSERT_EQ(s.printer.jobs.size(), 1u);
    for (const std::string& text : read) {
      EXPECT_NE(screen.find(text), std::string::npos) << text << " in\n" << screen;
      EXPECT_NE(s.printer.jobs[0].find(text), std::string::npos) << text << " in\n"
                                                                 << s.printer.jobs[0];
    }
    EXPECT_NE(s.Text(25).find(suffix + " Search: "), std::string::npos) << s.Text(25);
    EXPECT_EQ(ReadFileBytes(path), before);
  }

  // The values of one field of every record as dbfread decodes them.
  std::vector<std::string> FieldByDbfread(const std::string& table, const std::string& encoding,
                                          const std::string& field) {
    const std::string script = R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding=sys.argv[2] or None)
open(sys.argv[4], 'w', encoding='utf-8').write('\n'.join(r[sys.argv[3]] for r in t))
)";
    EXPECT_TRUE(ExitedWithZero(
        RunChild({"/usr/bin/python3", "-c", script, table, encoding, field, work / "field.txt"})));
    std::vector<std::string> values;
    std::istringstream in(work.Read("field.txt"));
    for (std::string line; std::getline(in, line);) values.push_back(line);
    return values;
  }

  // A table with a name field written by ogr2ogr as a shapefile in UTF-8, its .cpg beside it.
  std::string Ogr2ogrUtf8Table(const std::string& csv) {
    work.Write("in.csv", csv);
    const std::string table = work / "u8.dbf";
    EXPECT_TRUE(ExitedWithZero(RunChild(
        {"ogr2ogr", "-f", "ESRI Shapefile", "-lco", "ENCODING=UTF-8", table, work / "in.csv"})));
    return table;
  }

  // The table and its .cpg copied into the scenario's directory; the table's new path.
  static std::string CopyInto(const Scenario& s, const std::string& table) {
    const std::string name = std::filesystem::path(table).filename();
    std::filesystem::copy(table, s.dir / name);
    const std::string cpg = std::filesystem::path(table).replace_extension(".cpg");
    if (Installed(cpg))
      std::filesystem::copy(cpg, s.dir / std::filesystem::path(cpg).filename().string());
    return s.dir / name;
  }

  TempDir work;
};

// The keys that type the text, CP437 or not.
std::vector<int> Typed(std::u32string_view text) {
  std::vector<int> keys;
  for (char32_t c : text) keys.push_back(platform::HeadlessConsole::CharacterKey(c));
  return keys;
}

const std::vector<int> OpenBrowser = {KeyEnter, KeyEnter};

TEST_F(WrittenInCodePages, Ogr2ogrShapefileTablesWithTheirCpg) {
  if (!Installed("/usr/bin/ogr2ogr")) GTEST_SKIP() << "ogr2ogr (gdal-bin) is not installed";
  if (!Installed("/usr/lib/python3/dist-packages/dbfread"))
    GTEST_SKIP() << "python3-dbfread is not installed";
  work.Write("in.csv",
             "name,qty\nGr\xC3\xBC\xC3\x9F"
             "e Stra\xC3\x9F"
             "e,1\n");
  const struct {
    const char* encoding;
    const char* python;
    const char* suffix;
  } cases[] = {{"UTF-8", "utf-8", " UTF-8"}, {"CP1252", "cp1252", " CP1252"}};
  for (const auto& c : cases) {
    const std::string table = work / (std::string("o") + c.python + ".dbf");
    ASSERT_TRUE(
        ExitedWithZero(RunChild({"ogr2ogr", "-f", "ESRI Shapefile", "-lco",
                                 std::string("ENCODING=") + c.encoding, table, work / "in.csv"})));
    ExpectShownAsRead(table, c.python, OpenBrowser, c.suffix);
  }
}

TEST_F(WrittenInCodePages, Python3DbfTableWithALanguageByte) {
  if (!Installed("/usr/lib/python3/dist-packages/dbf") ||
      !Installed("/usr/lib/python3/dist-packages/dbfread"))
    GTEST_SKIP() << "python3-dbf or python3-dbfread is not installed";
  const std::string script = R"(
import sys, dbf
t = dbf.Table(sys.argv[1], 'name C(20); qty N(3,0)', dbf_type='db3', codepage='cp866')
t.open(dbf.READ_WRITE)
t.append(('Привет мир', 7))
t.close()
)";
  ASSERT_TRUE(ExitedWithZero(RunChild({"/usr/bin/python3", "-c", script, work / "p866.dbf"})));
  ExpectShownAsRead(work / "p866.dbf", "", OpenBrowser, " CP866");
}

// The memo window shows each line of a memo as dbfread decodes it: dBASE III in 1251,
// FoxPro in 1252 (both named by the language byte), Visual FoxPro in UTF-8 (its .cpg).
TEST_F(WrittenInCodePages, Python3DbfMemosInTheMemoWindow) {
  if (!Installed("/usr/lib/python3/dist-packages/dbf") ||
      !Installed("/usr/lib/python3/dist-packages/dbfread"))
    GTEST_SKIP() << "python3-dbf or python3-dbfread is not installed";
  const std::string script = R"(
import sys, dbf, dbfread
path, kind, page, memo = sys.argv[1:5]
t = dbf.Table(path, 'name C(10); note M', dbf_type=kind, codepage=page)
t.open(dbf.READ_WRITE)
t.append(('x', memo))
t.close()
read = dbfread.DBF(path, encoding=sys.argv[5] or None)
open(sys.argv[6], 'w', encoding='utf-8', newline='').write(next(iter(read))['NOTE'])
)";
  const struct {
    const char* kind;
    const char* page;
    const char* encoding;  // given to dbfread; empty: from the language byte
    const char* memo;
    const char* suffix;
  } cases[] = {
      {"db3", "cp1251", "", "Ёлка\r\nвторая строка", " CP1251"},
      {"fp", "cp1252", "", "— note “quoted” €", " CP1252"},
      {"vfp", "utf8", "utf-8", "Besançon\r\nЁлка 東京", " UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    const std::string name = std::string("m") + c.kind + ".dbf";
    ASSERT_TRUE(ExitedWithZero(RunChild({"/usr/bin/python3", "-c", script, work / name, c.kind,
                                         c.page, c.memo, c.encoding, work / "read.txt"})));
    std::vector<std::string> lines;
    std::istringstream in(work.Read("read.txt"));
    for (std::string line; std::getline(in, line);)
      lines.push_back(line.substr(0, line.find_last_not_of('\r') + 1));
    ASSERT_FALSE(lines.empty());
    Scenario s;
    for (const auto& entry : std::filesystem::directory_iterator(work.path()))
      if (entry.path().stem() == std::filesystem::path(name).stem())
        std::filesystem::copy(entry.path(), s.dir / entry.path().filename().string());
    if (std::string(c.encoding) == "utf-8") s.dir.Write("mvfp.cpg", "UTF-8");
    ASSERT_FALSE(s.Run(s.dir / name, OpenBrowser + std::vector<int>{KeyTab, KeyAltM}));
    std::istringstream screen(ScreenWithoutMarks(s));
    std::vector<std::string> rows;
    for (std::string row; std::getline(screen, row);) rows.push_back(row);
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_EQ(rows[2 + i].rfind("║" + lines[i] + " ", 0), 0u) << rows[2 + i];
    EXPECT_NE(s.Text(25).find(std::string(c.suffix) + " Search: "), std::string::npos)
        << s.Text(25);
  }
}

TEST_F(WrittenInCodePages, RealWorldCyrillicTables) {
  TABULON_SKIP_WITHOUT_REAL_WORLD();
  if (!Installed("/usr/lib/python3/dist-packages/dbfread"))
    GTEST_SKIP() << "python3-dbfread is not installed";
  // byte 29 says 1251
  ExpectShownAsRead(RealWorldDir() + "cp1251.dbf", "", OpenBrowser, " CP1251");
  // UTF-8 names and values without a word of it in the file: picked with Alt-L
  ExpectShownAsRead(RealWorldDir() + "dbase_03_cyrillic.dbf", "utf-8",
                    OpenBrowser + std::vector<int>{KeyAltL} + Repeat(KeyDown, 9) + Keys("\r"),
                    " UTF-8");
}

// Search and condition texts are typed and shown in the table's code page and found as
// its bytes: the records hit and counted are those whose values dbfread decodes with them.
TEST_F(WrittenInCodePages, SearchAndConditionTextsAreTypedInTheTablesCodePage) {
  if (!Installed("/usr/lib/python3/dist-packages/dbfread"))
    GTEST_SKIP() << "python3-dbfread is not installed";
  struct Case {
    std::string table;     // empty: its writer is missing
    std::string why;       // why it is missing
    std::string encoding;  // dbfread's; empty: from the language byte
    std::string field;     // the field the condition is on
    int fieldLine;         // its line in the condition list, from 1
    std::u32string typed;
  };
  std::vector<Case> cases;
  if (RealWorldMissing().empty())
    cases.push_back({RealWorldDir() + "cp1251.dbf", "", "", "NAME", 2, U"учр"});
  else
    cases.push_back({"", RealWorldMissing(), "", "", 0, U""});
  std::string missing;
  if (Installed("/usr/bin/ogr2ogr"))
    cases.push_back({Ogr2ogrUtf8Table("name,qty\nGare de Besan\xC3\xA7on,1\n"
                                      "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 "
                                      "\xD0\xBC\xD0\xB8\xD1\x80,2\n\xD0\xBC\xD0\xB8\xD1\x80 "
                                      "\xC3\xA0 Besan\xC3\xA7on,3\n"),
                     "", "utf-8", "name", 1, U"мир"});
  else
    cases.push_back({"", "ogr2ogr (gdal-bin) is not installed", "", "", 0, U""});
  for (const Case& c : cases) {
    if (c.table.empty()) {
      missing += c.why + "; ";
      continue;
    }
    SCOPED_TRACE(c.table);
    const std::vector<std::string> values = FieldByDbfread(c.table, c.encoding, c.field);
    std::string typed;
    for (char32_t ch : c.typed) typed += platform::EncodeUtf8(ch);
    // the search starts after record 1; the condition counts every record
    int hit = 0;
    int count = 0;
    for (size_t i = 0; i < values.size(); ++i) {
      if (values[i].find(typed) == std::string::npos) continue;
      ++count;
      if (i > 0 && hit == 0) hit = static_cast<int>(i) + 1;
    }
    ASSERT_GT(hit, 0);

    Scenario s;
    const std::string path = CopyInto(s, c.table);
    bool promptShown = false;
    s.console.betweenKeys = [&](int) {
      if (s.ScreenShows("Search For:") && ScreenWithoutMarks(s).find(typed) != std::string::npos)
        promptShown = true;
    };
    ASSERT_FALSE(s.Run(path, OpenBrowser + std::vector<int>{KeyAltS} + Typed(c.typed) +
                                 std::vector<int>{KeyEnter}));
    EXPECT_TRUE(promptShown);
    EXPECT_EQ(s.session.browser.currentRecord, hit);
    EXPECT_EQ(s.session.searchText, typed);
    EXPECT_NE(ScreenWithoutMarks(s).find("Search: " + typed), std::string::npos);
    EXPECT_EQ(s.ui.beeps, 0);

    Scenario t;
    const std::string again = CopyInto(t, c.table);
    bool listShown = false;
    t.console.betweenKeys = [&](int) {
      if (ScreenWithoutMarks(t).find("$  " + typed) != std::string::npos) listShown = true;
    };
    ASSERT_FALSE(t.Run(again, OpenBrowser + std::vector<int>{KeyAltC, 'C'} +
                                  Repeat(KeyDown, c.fieldLine - 1) +
                                  std::vector<int>{KeyEnter, 'C'} + Typed(c.typed) +
                                  std::vector<int>{KeyEnter, KeyUp, KeyEsc}));
    EXPECT_TRUE(listShown);
    const std::vector<std::string> shown = t.Messages();
    EXPECT_NE(
        std::find(shown.begin(), shown.end(), "Done ! - Found " + platform::MessageNumber(count)),
        shown.end())
        << ::testing::PrintToString(shown);
  }
  // the cases that could run have run
  if (!missing.empty()) GTEST_SKIP() << missing;
}

// In UTF-8 a typed character takes the place of one character: "É" over the B of
// "Besançon" keeps every other letter, as dbfread reads the table back.
TEST_F(WrittenInCodePages, ATypedCharacterTakesThePlaceOfOne) {
  if (!Installed("/usr/bin/ogr2ogr")) GTEST_SKIP() << "ogr2ogr (gdal-bin) is not installed";
  if (!Installed("/usr/lib/python3/dist-packages/dbfread"))
    GTEST_SKIP() << "python3-dbfread is not installed";
  const std::string table = Ogr2ogrUtf8Table("name,qty\nBesan\xC3\xA7on,1\n");
  const std::vector<int> toC = std::vector<int>{KeyEnter} + Repeat(KeyRight, 5);
  const struct {
    const char* what;
    std::vector<int> keys;
    const char* read;  // dbfread's value afterwards
  } cases[] = {
      {"É over B", Typed(U"É") + Keys("\r"),
       "\xC3\x89"
       "esan\xC3\xA7on"},
      {"c over ç", toC + Keys("c\r"), "Besancon"},
      {"é over c", toC + Typed(U"é") + Keys("\r"), "Besan\xC3\xA9on"},
      {"Del on ç", toC + std::vector<int>{KeyDel, KeyEnter}, "Besanon"},
      {"Backspace after ç", toC + std::vector<int>{KeyRight, KeyBackspace, KeyEnter}, "Besanon"},
  };
  for (const auto& c : cases) {
    Scenario s;
    const std::string path = CopyInto(s, table);
    ASSERT_FALSE(s.Run(path, OpenBrowser + c.keys)) << c.what;
    EXPECT_EQ(FieldByDbfread(path, "utf-8", "name"), std::vector<std::string>{c.read}) << c.what;
    EXPECT_EQ(s.ui.beeps, 0) << c.what;
  }
}

}  // namespace
}  // namespace tabulon::testing
