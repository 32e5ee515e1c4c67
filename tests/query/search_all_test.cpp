#include "query/search_all.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "platform/key_codes.h"
#include "platform/text.h"
#include "support/scenario.h"
#include "support/table_builder.h"
#include "ui/prompts.h"

namespace tabulon::testing {
namespace {

using query::TableHit;

// The plain search the scan must agree with: the whole record area of each table in
// memory, a-z in capitals, every occurrence found with find, one hit per record, at most
// 10,000.
std::vector<TableHit> PlainSearch(const std::vector<std::string>& files, const std::string& text) {
  std::vector<TableHit> hits;
  for (size_t t = 0; t < files.size(); ++t) {
    const std::string& bytes = files[t];
    const int headerLength = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8;
    const int recordLength = static_cast<uint8_t>(bytes[10]) | static_cast<uint8_t>(bytes[11]) << 8;
    const std::string area = platform::Upper(bytes.substr(static_cast<size_t>(headerLength)));
    for (size_t at = area.find(text); at != std::string::npos; at = area.find(text, at + 1)) {
      const TableHit hit{static_cast<int>(t) + 1, static_cast<int64_t>(at) / recordLength + 1};
      if (!hits.empty() && hits.back() == hit) continue;
      if (hits.size() == query::HitListSize) return hits;
      hits.push_back(hit);
    }
  }
  return hits;
}

// A table whose record area is `area`, cut into records of recordLength bytes (the
// first byte of each being its flag), with an end-of-file marker after it when asked.
std::string Table(int recordLength, const std::string& area, bool endMarker = false) {
  TableBuilder b;
  // The one field is a byte shorter than the record because the flag takes the first byte. The raw
  // records bring their own flag byte, which lets a test put searched text there as well.
  b.AddField("TEXT", 'C', recordLength - 1).EndMarker(endMarker);
  const auto length = static_cast<size_t>(recordLength);
  for (size_t at = 0; at < area.size(); at += length) b.AddRawRecord(area.substr(at, length));
  return b.Bytes();
}

std::string Repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

struct ScanRig : Headless {
  // Writes the tables as T1.DBF, T2.DBF, ... and scans them in blocks of blockBytes.
  query::ScanResult Scan(const std::vector<std::string>& tables, const std::string& text,
                         size_t blockBytes, unsigned workers = 0) {
    names.clear();
    for (size_t i = 0; i < tables.size(); ++i) {
      names.push_back("T" + std::to_string(i + 1) + ".DBF");
      dir.Write(names.back(), tables[i]);
    }
    directory = dir.path() + "/";
    ui::ResetColumnLog(ui);
    return query::ScanAllTables({.ui = ui,
                                 .files = files,
                                 .directory = directory,
                                 .fileNames = names,
                                 .blockBytes = blockBytes,
                                 .workers = workers},
                                text);
  }
  std::vector<std::string> names;
  std::string directory;
};

// The text has to be in capitals already, because PlainSearch folds the table's bytes but not the
// text. The expected hits are in scan order.
struct ScanCase {
  const char* what;
  std::vector<std::string> tables;
  std::string text;
  std::vector<TableHit> expected;
};

// Gives an area of dots with the text at a 0-based offset. Offset 99 in 50-byte records is the
// last byte of record 2, and offset 100 the first of record 3. The text must fit within length, or
// the area grows past it.
std::string At(size_t position, const std::string& text, size_t length) {
  std::string area(length, '.');
  area.replace(position, text.size(), text);
  return area;
}

TEST(SearchAll, FindsWhatAPlainSearchFindsWhateverTheBlocks) {
  const std::vector<ScanCase> cases = {
      {"across the 4,096-byte boundary",
       {Table(50, At(4093, "NEEDLE", 5000))},
       "NEEDLE",
       {{1, 82}}},
      {"the first byte of record 3, the last byte of record 2",
       {Table(50, At(100, "Q", 150)), Table(50, At(99, "Q", 150))},
       "Q",
       {{1, 3}, {2, 2}}},
      {"twice in one record, once in the next",
       {Table(20,
              "needle..Needle......"
              "....NEEDLE..........")},
       "NEEDLE",
       {{1, 1}, {1, 2}}},
      {"overlapping, across records",
       {Table(4,
              "..AA"
              "AAA."
              "....")},
       "AAA",
       {{1, 1}, {1, 2}}},
      {"the end-of-file marker after the last record",
       {Table(5,
              "ab\x1a"
              "cd.....",
              true)},
       std::string(1, '\x1a'),
       {{1, 1}, {1, 3}}},
      {"only a-z fold: @ is not `, [ is not {, E is not e-acute",
       {Table(10,
              "`[{\xe9\xc9....."
              "..@.......")},
       "@",
       {{1, 2}}},
      {"a bracket found only as itself",
       {Table(6,
              "{{{{{{"
              "..[...")},
       "[",
       {{1, 2}}},
      {"the same record number in two tables",
       {Table(8,
              "........"
              "..SMITH."),
        Table(8,
              "........"
              "smith...")},
       "SMITH",
       {{1, 2}, {2, 2}}},
      {"a text longer than a record", {Table(3, "abcdefghi")}, "CDEFG", {{1, 1}}},
      {"no hit", {Table(8, "........")}, "SMITH", {}},
      {"the text in a table's last bytes",
       {Table(6,
              "......"
              "....ZZ")},
       "ZZ",
       {{1, 2}}},
  };
  for (const ScanCase& c : cases) {
    // The plain search is held to the hand-written hits first, so a mistake in the table of cases
    // shows up before the scan is blamed for it.
    ASSERT_EQ(PlainSearch(c.tables, c.text), c.expected) << c.what;
    // The small blocks are shorter than "NEEDLE", so its six bytes have to be matched across
    // several reads; the largest block takes in a whole table at once.
    for (size_t block : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{33}, size_t{64},
                         size_t{4096}, size_t{1} << 20}) {
      ScanRig rig;
      const query::ScanResult result = rig.Scan(c.tables, c.text, block);
      EXPECT_EQ(result.hits, c.expected) << c.what << ", blocks of " << block;
      EXPECT_EQ(result.end, query::ScanEnd::Finished) << c.what;
    }
  }
}

TEST(SearchAll, AgreesWithThePlainSearchOnRandomBytes) {
  // few distinct bytes, so that candidates and near misses are everywhere
  const std::string alphabet = "aAbB@`[{";
  // The fixed seed gives the same 60 rounds on each run, so a failing round can be repeated.
  std::mt19937 random(20261222);
  for (int round = 0; round < 60; ++round) {
    const int length = 1 + static_cast<int>(random() % 40);
    // The area is a whole number of records, from 1 to 200 of them, so Table cuts no short piece
    // at the end.
    std::string area(static_cast<size_t>(length) * (1 + random() % 200), ' ');
    // The characters @ and [ stand just outside A-Z, and ` and { just outside a-z, so a fold that
    // reaches one character too far makes a false hit here.
    for (char& c : area) c = alphabet[random() % alphabet.size()];
    std::string text(1 + random() % 5, ' ');
    // The text is drawn without a-z, as the scan expects it in capitals.
    for (char& c : text) c = "AB@["[random() % 4];
    const std::vector<std::string> tables = {Table(length, area)};
    const std::vector<TableHit> expected = PlainSearch(tables, text);
    for (size_t block : {size_t{7}, size_t{100}, size_t{1} << 20}) {
      ScanRig rig;
      EXPECT_EQ(rig.Scan(tables, text, block).hits, expected)
          << "round " << round << ", text " << text << ", blocks of " << block;
    }
  }
}

TEST(SearchAll, RunningListShowsNamesRecordsAndBytesInTheirColours) {
  ScanRig rig;
  const std::string a = Table(10, At(10, ".SMITH", 40) + "SMITH.....");
  const std::string b = Table(10, "..........");
  const std::string c = Table(10, "SMITH.....");
  rig.Scan({a, b, c}, "SMITH", 1 << 20);
  // T2 found nothing: T3's name took its slot, where T1's figure and then T2's name stood;
  // the figure after T3's hit is gone with the search of T3
  const std::vector<std::pair<std::string, int>> slots = {{"T1       ", 29},
                                                          {" 2       ", 30},
                                                          {" 5       ", 30},
                                                          {"T3       ", 29},
                                                          {" 1       ", 30}};
  for (size_t i = 0; i < slots.size(); ++i) {
    const int row = 2 + static_cast<int>(i);
    EXPECT_EQ(rig.Chars(row, 1, 9), slots[i].first) << "row " << row;
    EXPECT_EQ(rig.AttrOf(row, 1, 9), slots[i].second) << "row " << row;
  }
  EXPECT_EQ(rig.Text(7), "");
  EXPECT_EQ(rig.Text(25), "T3");
}

// A list that has wrapped shows an earlier table's name where the figure of the last one
// stood: the figure is the search's progress, not a line of the list.
TEST(SearchAll, TheFigureGivesItsSlotBackToTheListWhenTheTableIsDone) {
  ScanRig rig;
  ui::ColumnLog(rig.ui, "EARLIER", query::TableNameColour);
  ui::ColumnLog(rig.ui, "OLDNAME", query::TableNameColour);
  const std::string table = Table(10, "..........");
  rig.names = {"T1.DBF"};
  rig.dir.Write("T1.DBF", table);
  rig.directory = rig.dir.path() + "/";
  ui::ResetColumnLog(rig.ui);
  std::string during;
  rig.console.onPresent = [&] {
    if (rig.AttrOf(3, 1, 1) == query::ByteCountColour) during = rig.Chars(3, 1, 9);
  };
  query::ScanAllTables(
      {.ui = rig.ui, .files = rig.files, .directory = rig.directory, .fileNames = rig.names},
      "SMITH");
  EXPECT_EQ(during, "10       ");
  EXPECT_EQ(rig.Chars(2, 1, 9), "T1       ");
  EXPECT_EQ(rig.Chars(3, 1, 9), "OLDNAME  ");
  EXPECT_EQ(rig.AttrOf(3, 1, 9), query::TableNameColour);
}

TEST(SearchAll, EscStopsAfterTheCurrentBlock) {
  ScanRig rig;
  const std::string table = Table(10, Repeated("SMITH.....", 20));
  // Esc is typed while the third table's size message stands, among other keys that are
  // kept for after the scan
  rig.clock.whileShown = [&](std::string_view text) {
    if (text.starts_with("T3.DBF")) rig.console.TypeAhead({'a', KeyF1, KeyEsc, 'z'});
  };
  const query::ScanResult result = rig.Scan({table, table, table + "xy", table}, "SMITH", 35);
  ASSERT_EQ(result.end, query::ScanEnd::Escaped);
  std::vector<TableHit> expected;
  for (int t = 1; t <= 2; ++t)
    for (int64_t r = 1; r <= 20; ++r) expected.push_back({t, r});
  // T3's first block of 35 bytes holds the texts of records 1 to 4
  for (int64_t r = 1; r <= 4; ++r) expected.push_back({3, r});
  EXPECT_EQ(result.hits, expected);
  EXPECT_FALSE(rig.ScreenShows("T4"));
  std::vector<int> after;
  for (int key = rig.ui.GetKey(); key != 0; key = rig.ui.GetKey()) after.push_back(key);
  EXPECT_EQ(after, (std::vector<int>{'a', KeyF1, 'z'}));
}

// Many tables searched at once show, find and say exactly what one after another does:
// the hits, the messages, every cell of the screen; also with Esc part way and a full list.
TEST(SearchAll, WorkersGiveWhatOneTableAfterAnotherGives) {
  std::mt19937 random(20261226);
  for (int round = 0; round < 12; ++round) {
    std::vector<std::string> tables;
    const int count = 20 + static_cast<int>(random() % 40);
    // Esc is typed while the message of a table's size stands, in every other round
    const int escAt = round % 2 == 0 ? static_cast<int>(random() % count) + 1 : 0;
    // "." in most records: the list fills up before the last table
    const std::string text = round % 6 == 5 ? "." : round % 3 == 0 ? "X" : "XY";
    for (int t = 1; t <= count; ++t) {
      const int length = 2 + static_cast<int>(random() % 30);
      std::string area(static_cast<size_t>(length) * (random() % (text == "." ? 900 : 300)), '.');
      for (char& c : area) c = "..xXy"[random() % 5];
      std::string bytes = Table(length, area, random() % 2 == 0);
      if (t == escAt || random() % 8 == 0) bytes += "zz";
      tables.push_back(bytes);
    }
    const size_t block = 16 + random() % 200;
    SCOPED_TRACE("round " + std::to_string(round) + ", Esc at T" + std::to_string(escAt));
    struct Run {
      query::ScanResult result;
      std::vector<std::string> messages;
      std::string screen;
    };
    auto run = [&](unsigned workers) {
      ScanRig rig;
      rig.clock.whileShown = [&](std::string_view shown) {
        if (escAt > 0 && shown.starts_with("T" + std::to_string(escAt) + ".DBF"))
          rig.console.TypeAhead({KeyEsc});
      };
      Run r;
      r.result = rig.Scan(tables, text, block, workers);
      r.messages = rig.Messages();
      r.screen = ScreenText(rig.console.grid());
      for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) r.screen += static_cast<char>(rig.AttrOf(row, col, 1));
      return r;
    };
    const Run one = run(1);
    if (escAt == 0) {
      EXPECT_EQ(one.result.hits, PlainSearch(tables, text));
    }
    for (unsigned workers : {2u, 7u, 0u}) {
      const Run many = run(workers);
      EXPECT_EQ(many.result.hits, one.result.hits) << workers;
      EXPECT_EQ(many.result.end, one.result.end) << workers;
      EXPECT_EQ(many.messages, one.messages) << workers;
      EXPECT_EQ(many.screen, one.screen) << workers;
    }
  }
}

TEST(SearchAll, TheTenThousandAndFirstHitSaysCounterExceededAndStops) {
  for (int records : {10000, 10001}) {
    ScanRig rig;
    const query::ScanResult result =
        rig.Scan({Table(4, Repeated("X...", records)), Table(4, "....")}, "X", 1 << 20);
    // This has to be an ASSERT, since back() on an empty list below would be undefined.
    ASSERT_EQ(result.hits.size(), static_cast<size_t>(query::HitListSize)) << records;
    EXPECT_EQ(result.hits.back(), (TableHit{1, 10000})) << records;
    EXPECT_EQ(rig.Shown("Counter Exceeded!"), records == 10001) << records;
    EXPECT_EQ(result.end, records == 10001 ? query::ScanEnd::Full : query::ScanEnd::Finished);
    // exactly 10,000 leave the scan going; after the message the second table is not searched
    EXPECT_EQ(rig.ScreenShows("T2"), records == 10000) << records;
  }
}

TEST(SearchAll, TablesThatCannotBeSearchedAreSaidAndTheSearchGoesOn) {
  ScanRig rig;
  const std::string hit = Table(7,
                                "......."
                                ".SMITH.");
  TableBuilder zero;
  zero.AddField("TEXT", 'C', 6).AddRecord({"SMITH."}).RecordLength(0);
  const std::string cut = Table(7,
                                "......."
                                ".SMITH."
                                ".......");
  rig.names = {"A.DBF",  "B.DBF",        "C.DBF",          "D.DBF",
               "E.DBF",  "my table.DBF", "it's \"q\".DBF", "$(touch x);ls.DBF",
               "a,2.DBF"};
  const std::vector<std::string> bytes = {
      hit, hit, "short", zero.Bytes(), cut.substr(0, cut.size() - 3), hit, hit, hit, hit};
  for (size_t i = 0; i < rig.names.size(); ++i) rig.dir.Write(rig.names[i], bytes[i]);
  rig.files.SetFaultHook([](platform::FileCall call, const std::string& path) {
    return call == platform::FileCall::Open && path.ends_with("/B.DBF") ? EACCES : 0;
  });
  const std::string directory = rig.dir.path() + "/";
  const query::ScanResult result = query::ScanAllTables(
      {.ui = rig.ui, .files = rig.files, .directory = directory, .fileNames = rig.names}, "SMITH");
  EXPECT_EQ(result.hits, (std::vector<TableHit>{{1, 2}, {5, 2}, {6, 2}, {7, 2}, {8, 2}, {9, 2}}));
  EXPECT_EQ(rig.Messages(), (std::vector<std::string>{
                                "Open Error On: " + directory + "B.DBF",
                                "Read Error On Header: " + directory + "C.DBF",
                                "D.DBF Bad File Size",
                                "E.DBF Bad File Size",
                                "E.DBF Header= 3, Actual= 2",
                            }));
  EXPECT_FALSE(rig.dir.Exists("x"));
}

TEST(SearchAll, PromptTakesTheWholeTextInCapitalsAndTheMenuGivesTheCount) {
  ScanRig rig;
  rig.names = {"A.DBF"};
  rig.dir.Write("A.DBF", Table(10,
                               "..smith j."
                               "SMITH J..."));
  const std::string directory = rig.dir.path() + "/";
  std::string searchText = "OLD";
  // the cursor is moved back into the text before Enter: the whole text still counts
  rig.console.AddKeys(Keys("smith j") + Repeat(KeyLeft, 3) + std::vector<int>{KeyEnter});
  const query::SearchAllOutcome outcome = [&] {
    try {
      return query::SearchAllTables(
          {.ui = rig.ui, .files = rig.files, .directory = directory, .fileNames = rig.names},
          searchText);
    } catch (const platform::KeyScriptExhausted&) {
      return query::SearchAllOutcome{};
    }
  }();
  EXPECT_EQ(searchText, "SMITH J");
  EXPECT_TRUE(rig.ScreenShows(" 2 Found!")) << ScreenText(rig.console.grid());
  EXPECT_TRUE(rig.ScreenShows("View"));
  EXPECT_TRUE(rig.ScreenShows("Searching All Databases"));
  EXPECT_FALSE(outcome.view);
}

// Each table is searched for the text as its own code page stores it: "é" (held as UTF-8)
// is 0xE9 in a 1252 table, two bytes in a UTF-8 one, and 0x82 in a 437 one.
TEST(SearchAll, EachTableIsSearchedInItsOwnCodePage) {
  ScanRig rig;
  rig.names = {"A.DBF", "B.DBF", "C.DBF"};
  std::string cp1252 = Table(6, " caf\xE9 ");
  cp1252[29] = 0x03;  // language byte: 1252
  rig.dir.Write("A.DBF", cp1252);
  rig.dir.Write("B.DBF", Table(7, " caf\xC3\xA9 "));
  rig.dir.Write("B.cpg", "UTF-8");
  rig.dir.Write("C.DBF", Table(6, " caf\x82 "));
  rig.directory = rig.dir.path() + "/";
  const query::ScanResult result = query::ScanAllTables(
      {.ui = rig.ui, .files = rig.files, .directory = rig.directory, .fileNames = rig.names},
      "CAF\xC3\xA9");
  EXPECT_EQ(result.hits, (std::vector<TableHit>{{1, 1}, {2, 1}, {3, 1}}));
}

}  // namespace
}  // namespace tabulon::testing
