#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "browser/browser_fixture.h"
#include "platform/key_codes.h"
#include "platform/printer.h"
#include "shell/startup.h"
#include "support/scenario.h"
#include "support/table_builder.h"

namespace tabulon::testing {
namespace {

namespace fs = std::filesystem;

// The destination menu opens on the printer, so Enter alone takes it; the file entry is one Down
// below.
const std::vector<int> ToPrinter = {KeyF9, KeyEnter};

// Down and Enter take the file entry, the name is typed as single keys, and the last Enter
// confirms it.
std::vector<int> ToFile(const std::string& name) {
  return std::vector<int>{KeyF9, KeyDown, KeyEnter} + Keys(name) + std::vector<int>{KeyEnter};
}

// The printout's lines, each of which must end in CR LF.
std::vector<std::string> Lines(const std::string& printout) {
  std::vector<std::string> lines;
  size_t start = 0;
  // After the loop, start is just behind the last CR LF, so it equals the size only if nothing
  // trails. "a\r\nb\r\n" gives two lines and start 6 of 6; "a\r\nb" stops at 3 of 4 and fails. An
  // empty printout passes with no lines, so a caller that needs lines[0] must check for that
  // itself.
  for (size_t end; (end = printout.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(printout.substr(start, end - start));
  EXPECT_EQ(start, printout.size()) << "a printout ends with CR LF:\n" << printout;
  return lines;
}

// The heading: the table's full name, the date as 12-22-2026 and the time; its shape
// alone, every 9 of the pattern a digit.
void ExpectHeading(const std::string& line, const std::string& tablePath) {
  // This must hold before the substr below, which throws if the line is shorter than the path. A
  // failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(line.rfind(tablePath, 0), 0u) << line;
  const std::string pattern = "  99-99-9999  99:99:99";
  const std::string rest = line.substr(tablePath.size());
  // The sizes are compared first so that the loop never indexes past the end of rest.
  bool matches = rest.size() == pattern.size();
  for (size_t i = 0; matches && i < pattern.size(); ++i)
    matches = pattern[i] == '9' ? rest[i] >= '0' && rest[i] <= '9' : rest[i] == pattern[i];
  EXPECT_TRUE(matches) << line;
}

std::string Blanks(size_t n) {
  return std::string(n, ' ');
}

// A box glyph takes three bytes in UTF-8, so the count-and-char constructor of std::string cannot
// repeat it.
std::string Repeated(const std::string& glyph, size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += glyph;
  return text;
}

// NAME C 10 and AGE N 3: the grid ┌NAME──────┬AGE┐.
TableBuilder People() {
  TableBuilder b;
  b.AddField("NAME", 'C', 10);
  b.AddField("AGE", 'N', 3);
  b.AddRecord({"R1", " 30"});
  // The flag marks Bob as deleted: the list view shows him as "*Bob" and the field view as "2/2
  // Deleted", but the printouts carry no mark.
  b.AddRecord({"Bob", "  7"}, true);
  return b;
}

// Runs the process in the directory, and goes back to the one before at the end.
class InDirectory {
 public:
  // File names typed at the prompt are relative, so they land in the test's own directory. Declare
  // this object after the one that owns the directory: it is then destroyed first, and the process
  // has left the directory before its owner goes.
  explicit InDirectory(const std::string& directory) : previous_(fs::current_path()) {
    fs::current_path(directory);
  }
  ~InDirectory() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

// Each grid line is 79 columns wide: 1 + 10 + 1 + 3 + 1 = 16 for the grid and 63 blanks. The form
// feed is a line of its own, also ended by CR LF.
const std::vector<std::string> PeopleList = {
    "┌NAME──────┬AGE┐" + Blanks(63),
    "│R1        │ 30│" + Blanks(63),
    "│Bob       │  7│" + Blanks(63),
    "└NAME──────┴AGE┘" + Blanks(63),
    "\f",
};

TEST(PrintRecords, ListViewPrintsEveryRecordAsARuledGrid) {
  BrowserRun run(People(), false);
  // the cursor on record 2: the printout still covers the whole table
  run.Run(std::vector<int>{KeyDown} + ToPrinter);
  ASSERT_EQ(run.printer.jobs.size(), 1u);
  EXPECT_FALSE(run.printer.JobOpen());
  std::vector<std::string> lines = Lines(run.printer.jobs[0]);
  ASSERT_FALSE(lines.empty());
  ExpectHeading(lines[0], run.Path());
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), PeopleList);
  // the record under the cursor is the first one shown afterwards
  EXPECT_EQ(run.session.browser.topRecord, 2);
  EXPECT_EQ(run.Text(2).substr(0, 4), "*Bob");
  EXPECT_EQ(run.FileBytes(), run.original);
}

// The characters of UTF-8 text.
size_t Glyphs(const std::string& text) {
  size_t glyphs = 0;
  for (char c : text) glyphs += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
  return glyphs;
}

// A strip's rule from its columns' headings and widths: ┌NAME──────┬AGE┐ with the
// corners given, padded to 79.
std::string Rule(const std::vector<std::pair<std::string, int>>& columns, const char* left,
                 const char* joint, const char* right) {
  std::string rule;
  size_t positions = 1;
  for (size_t i = 0; i < columns.size(); ++i) {
    const auto& [name, width] = columns[i];
    rule +=
        (i == 0 ? left : joint) + name + Repeated("─", static_cast<size_t>(width) - Glyphs(name));
    positions += static_cast<size_t>(width) + 1;
  }
  return rule + right + Blanks(79 - positions);
}
std::string Top(const std::vector<std::pair<std::string, int>>& columns) {
  return Rule(columns, "┌", "┬", "┐");
}
std::string Bottom(const std::vector<std::pair<std::string, int>>& columns) {
  return Rule(columns, "└", "┴", "┘");
}
// A record's line of a strip from its values, each padded to its column's width.
std::string Values(const std::vector<std::pair<std::string, int>>& values) {
  std::string line;
  size_t positions = 1;
  for (const auto& [value, width] : values) {
    line += "│" + value + Blanks(static_cast<size_t>(width) - Glyphs(value));
    positions += static_cast<size_t>(width) + 1;
  }
  return line + "│" + Blanks(79 - positions);
}

// The sections of a printout after its first heading: each a heading, lines and a form
// feed. The headings' shape is checked.
std::vector<std::vector<std::string>> Sections(const std::string& printout,
                                               const std::string& tablePath) {
  std::vector<std::vector<std::string>> sections(1);
  for (const std::string& line : Lines(printout)) {
    if (sections.back().empty()) {
      ExpectHeading(line, tablePath);
      sections.back().push_back("heading");
      continue;
    }
    sections.back().push_back(line);
    if (line == "\f") sections.emplace_back();
  }
  EXPECT_TRUE(sections.back().empty()) << "the printout ends with a form feed";
  sections.pop_back();
  for (auto& section : sections) section.erase(section.begin());
  return sections;
}

// Eight fields of 10: seven fill a page of 79, the eighth opens a strip of its own with
// the same record; where the grid was scrolled to does not matter.
TEST(PrintRecords, FieldsPastThePageWidthArePrintedInFurtherStrips) {
  TableBuilder b;
  for (int i = 1; i <= 8; ++i) b.AddField("F" + std::to_string(i), 'C', 10);
  b.AddRecord({"a", "b", "c", "d", "e", "f", "g", "h"});
  b.AddRecord({"1", "2", "3", "4", "5", "6", "7", "8"});
  std::vector<std::pair<std::string, int>> heads, first, second;
  for (int i = 1; i <= 7; ++i) {
    heads.push_back({"F" + std::to_string(i), 10});
    first.push_back({std::string(1, static_cast<char>('a' + i - 1)), 10});
    second.push_back({std::to_string(i), 10});
  }
  const std::vector<std::vector<std::string>> expected = {
      {Top(heads), Values(first), Values(second), Bottom(heads), "\f"},
      {Top({{"F8", 10}}), Values({{"h", 10}}), Values({{"8", 10}}), Bottom({{"F8", 10}}), "\f"},
  };
  for (const std::vector<int>& scroll :
       {std::vector<int>{}, std::vector<int>{KeyRight}, std::vector<int>{KeyCtrlRight}}) {
    BrowserRun run(b, false);
    run.Run(scroll + ToPrinter);
    ASSERT_EQ(run.printer.jobs.size(), 1u);
    EXPECT_EQ(Sections(run.printer.jobs[0], run.Path()), expected) << run.printer.jobs[0];
  }
}

// The sample customers: SINCE, ACTIVE and NOTES, which the screen shows only when
// scrolled, are the second strip; a printout to a file holds the same.
TEST(PrintRecords, EveryFieldOfTheSampleCustomersIsPrinted) {
  Scenario s;
  s.dir.Write("CUSTOMER.DBF",
              ReadFileBytes(std::string(TABULON_SOURCE_DIR) + "/examples/CUSTOMER.DBF"));
  InDirectory here(s.dir.path());
  ASSERT_FALSE(s.Run(s.dir / "CUSTOMER.DBF",
                     std::vector<int>{KeyEsc, KeyEnter, KeyF3} + ToFile("list.txt")));
  const auto sections = Sections(s.dir.Read("list.txt"), s.dir / "CUSTOMER.DBF");
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0][0], Top({{"CUSTNO", 6}, {"NAME", 30}, {"CITY", 20}, {"BALANCE", 10}}));
  EXPECT_EQ(sections[1][0], Top({{"SINCE", 8}, {"ACTIVE", 6}, {"NOTES", 10}}));
  EXPECT_EQ(sections[0].size(), sections[1].size());
}

// CODE 4, DESCR 300 and SHORT 5. In UTF-8, DESCR's é takes its bytes 77 and 78, where
// the list's first piece of it ends.
TableBuilder WideField(const std::string& descr) {
  TableBuilder b;
  b.AddField("CODE", 'C', 4).AddField("DESCR", 'C', 300).AddField("SHORT", 'C', 5);
  b.AddRecord({"ab", descr, "short"});
  return b;
}

std::string Digits(size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += static_cast<char>('0' + i % 10);
  return text;
}

// A field wider than a page is printed in pieces of 77 bytes, each headed with the bytes
// it holds; a UTF-8 character is printed whole in the piece where it begins.
TEST(PrintRecords, AFieldWiderThanAPageIsPrintedInPieces) {
  struct Case {
    platform::CodePage page;
    std::string descr;
    std::vector<std::string> pieces;  // as printed
  };
  const std::string digits = Digits(300);
  const std::string accented = std::string(76, 'x') + "\xC3\xA9" + std::string(222, 'y');
  const Case cases[] = {
      {platform::CodePage::Cp437,
       digits,
       {digits.substr(0, 77), digits.substr(77, 77), digits.substr(154, 77), digits.substr(231)}},
      {platform::CodePage::Utf8,
       accented,
       {std::string(76, 'x') + "é", std::string(76, 'y'), std::string(77, 'y'),
        std::string(69, 'y')}},
  };
  for (const Case& c : cases) {
    BrowserRun run(WideField(c.descr), false);
    run.session.table.codePage = c.page;
    run.Run(ToPrinter);
    ASSERT_EQ(run.printer.jobs.size(), 1u);
    const auto sections = Sections(run.printer.jobs[0], run.Path());
    ASSERT_EQ(sections.size(), 5u) << run.printer.jobs[0];
    EXPECT_EQ(sections[0], (std::vector<std::string>{Top({{"CODE", 4}}), Values({{"ab", 4}}),
                                                     Bottom({{"CODE", 4}}), "\f"}));
    const char* heads[] = {"DESCR 1-77", "DESCR 78-154", "DESCR 155-231"};
    for (size_t i = 0; i < 3; ++i)
      EXPECT_EQ(sections[1 + i],
                (std::vector<std::string>{Top({{heads[i], 77}}), Values({{c.pieces[i], 77}}),
                                          Bottom({{heads[i], 77}}), "\f"}))
          << i;
    // the last piece shares its strip with the field after it; in UTF-8 it ends in a blank
    // where é took two bytes
    const std::vector<std::pair<std::string, int>> last = {{"DESCR 232-300", 69}, {"SHORT", 5}};
    EXPECT_EQ(sections[4],
              (std::vector<std::string>{Top(last), Values({{c.pieces[3], 69}, {"short", 5}}),
                                        Bottom(last), "\f"}));
  }
}

// The form prints a field longer than its cell on further lines, as many as its bytes
// need; the fields around it stay as they are.
TEST(PrintRecords, FieldViewWrapsALongFieldOntoFurtherLines) {
  const std::string descr = Digits(290);  // and 10 blanks: four lines of 78
  BrowserRun run(WideField(descr), true);
  run.Run(ToPrinter);
  ASSERT_EQ(run.printer.jobs.size(), 1u);
  const std::vector<std::string> lines = Lines(run.printer.jobs[0]);
  const std::vector<std::string> expected = {
      "┌CODE" + Repeated("─", 74) + "┐",
      "│ab" + Blanks(76) + "│",
      "├DESCR" + Repeated("─", 73) + "┤",
      "│" + descr.substr(0, 78) + "│",
      "│" + descr.substr(78, 78) + "│",
      "│" + descr.substr(156, 78) + "│",
      "│" + descr.substr(234) + Blanks(22) + "│",
      "├SHORT" + Repeated("─", 73) + "┤",
      "│short" + Blanks(73) + "│",
      "└" + Repeated("─", 78) + "┘",
      "\f",
  };
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);
}

// Table text goes out as the screen shows it in the table's code page: names and C
// values; numbers and frames stay CP437.
TEST(PrintRecords, TableTextGoesOutInTheTablesCodePage) {
  using platform::CodePage;
  struct Case {
    CodePage page;
    std::string name, value;           // as stored
    std::string printedName, printed;  // as printed, in as many positions as there are bytes
  };
  const Case cases[] = {
      {CodePage::Cp437, "NAME", "\x82t\x82", "NAME", "été"},
      {CodePage::Cp1251, "\xD6\xC5\xCD\xC0", "\xCF\xF0\xE8\xE2\xE5\xF2", "ЦЕНА", "Привет"},
      {CodePage::Cp866, "\x96\x85\x8D\x80", "\x8F\xE0\xA8\xA2\xA5\xE2", "ЦЕНА", "Привет"},
      {CodePage::Cp1252, "NAME", "\x80 \x93q\x94", "NAME", "€ “q”"},
      {CodePage::Utf8, "\xD0\xA6\xD0\x95", "Besan\xC3\xA7on", "ЦЕ", "Besançon"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::CodePageName(c.page));
    TableBuilder b;
    b.AddField(c.name, 'C', 10).AddField("AGE", 'N', 3);
    b.AddRecord({c.value, "\x82 7"});
    const std::string nameRule = c.printedName + Repeated("─", 10 - Glyphs(c.printedName));
    const std::string value = c.printed + Blanks(10 - Glyphs(c.printed));
    BrowserRun list(b, false);
    list.session.table.codePage = c.page;
    list.Run(ToPrinter);
    ASSERT_EQ(list.printer.jobs.size(), 1u);
    std::vector<std::string> lines = Lines(list.printer.jobs[0]);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "┌" + nameRule + "┬AGE┐" + Blanks(63));
    EXPECT_EQ(lines[2], "│" + value + "│é 7│" + Blanks(63));
    EXPECT_EQ(lines[3], "└" + nameRule + "┴AGE┘" + Blanks(63));
    BrowserRun form(b, true);
    form.session.table.codePage = c.page;
    form.Run(ToPrinter);
    ASSERT_EQ(form.printer.jobs.size(), 1u);
    lines = Lines(form.printer.jobs[0]);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "┌" + nameRule + "┬AGE" + Repeated("─", 64) + "┐");
    EXPECT_EQ(lines[2], "│" + value + "│é 7" + Blanks(64) + "│");
  }
}

TEST(PrintRecords, FieldViewPrintsTheCurrentRecordsForm) {
  BrowserRun run(People(), true);
  // PgDn moves the form from record 1 to record 2, so a printout of Bob proves that the current
  // record is the one taken.
  run.Run(std::vector<int>{KeyPgDn} + ToPrinter);
  ASSERT_EQ(run.printer.jobs.size(), 1u);
  std::vector<std::string> lines = Lines(run.printer.jobs[0]);
  ASSERT_FALSE(lines.empty());
  ExpectHeading(lines[0], run.Path());
  // Unlike the list, the form is a closed box of 80 columns: the last field's cell is stretched to
  // the right edge (15 + 64 + 1), and the bottom rule carries no field names.
  const std::vector<std::string> form = {
      "┌NAME──────┬AGE" + Repeated("─", 64) + "┐",
      "│Bob       │  7" + Blanks(64) + "│",
      "└" + Repeated("─", 10) + "┴" + Repeated("─", 67) + "┘",
      "\f",
  };
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), form);
  EXPECT_TRUE(run.ScreenShows("2/2 Deleted"));
}

// The table's own bytes go out through the code page: box characters, a 0xB3 in a name,
// a carriage return inside a field: each as its glyph, so no line is broken by data.
TEST(PrintRecords, RecordBytesGoOutAsTheirGlyphs) {
  TableBuilder b;
  b.AddField("NAME", 'C', 4);
  // Sent raw, the carriage return and the form feed (0x0C) in this value would break the line and
  // eject the page.
  b.AddRecord({"\xB3\r\x0C\x81"});
  BrowserRun run(b, false);
  run.Run(ToPrinter);
  ASSERT_EQ(run.printer.jobs.size(), 1u);
  std::vector<std::string> lines = Lines(run.printer.jobs[0]);
  ASSERT_EQ(lines.size(), 5u);
  // The first and last bars belong to the grid and the second is the field's own 0xB3. Six columns
  // and 73 blanks make 79.
  EXPECT_EQ(lines[2], "││♪♀ü│" + Blanks(73));
}

TEST(PrintRecords, EscStopsTheListButTheRuleAndFormFeedEndIt) {
  BrowserRun run(Numbered(50), false);
  int reads = 0;
  run.files.SetFaultHook([&](platform::FileCall call, const std::string&) {
    // The order of the conditions matters: only reads made while the job is open are counted, so
    // those that fill the screen beforehand do not shift the third one. Esc thus arrives while
    // record 3 is being read.
    if (call == platform::FileCall::Read && run.printer.JobOpen() && ++reads == 3)
      run.console.TypeAhead({KeyEsc});
    return 0;
  });
  run.Run(ToPrinter);
  ASSERT_EQ(run.printer.jobs.size(), 1u);
  std::vector<std::string> lines = Lines(run.printer.jobs[0]);
  // Record 3 is still printed and the key is noticed before record 4 is read: heading, top rule,
  // three records, bottom rule and form feed make seven lines.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[4].substr(0, 5), "│R3");
  EXPECT_EQ(lines[5], "└NAME──────┘" + Blanks(67));
  EXPECT_EQ(lines[6], "\f");
  EXPECT_EQ(reads, 3);
}

TEST(PrintRecords, APrinterThatIsNotReadyOrFailsSaysSo) {
  struct Case {
    bool ready;
    bool failing;
    std::string message;
  };
  const Case cases[] = {{false, false, "Printer Not Ready"},
                        {true, true, "Write Error On: Printer"}};
  for (const Case& c : cases) {
    BrowserRun run(People(), false);
    run.printer.ready = c.ready;
    run.printer.failing = c.failing;
    run.Run(ToPrinter);
    EXPECT_EQ(run.Messages(), (std::vector<std::string>{c.message})) << c.message;
    EXPECT_EQ(run.clock.shown()[0].ticks, 36) << c.message;
    EXPECT_FALSE(run.printer.JobOpen()) << c.message;
    // A printer that is not ready is noticed before a job begins, so nothing is recorded; a
    // failing one has already begun its job when the error shows.
    EXPECT_EQ(run.printer.jobs.size(), c.ready ? 1u : 0u) << c.message;
  }
}

TEST(PrintDestination, AFileIsCreatedOrAppendedTo) {
  for (bool existing : {false, true}) {
    BrowserRun run(People(), false);
    InDirectory here(run.dir.path());
    if (existing) run.dir.Write("out.txt", "earlier printout\r\n");
    run.Run(ToFile("out.txt"));
    const std::string printed = run.dir.Read("out.txt");
    const std::string before = existing ? "earlier printout\r\n" : "";
    // Text already in the file must stand unchanged in front of the new printout, which is then
    // cut off and checked like any other.
    ASSERT_EQ(printed.rfind(before, 0), 0u) << printed;
    std::vector<std::string> lines = Lines(printed.substr(before.size()));
    ASSERT_FALSE(lines.empty());
    ExpectHeading(lines[0], run.Path());
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), PeopleList);
    EXPECT_TRUE(run.printer.jobs.empty());
    EXPECT_TRUE(run.Messages().empty());
  }
}

TEST(PrintDestination, EscOrAnEmptyNamePrintsNothing) {
  // The three ways out are Esc at the destination menu, Esc in a half-typed name and Enter on an
  // empty name.
  const std::vector<int> scripts[] = {
      {KeyF9, KeyEsc},
      {KeyF9, KeyDown, KeyEnter, 'o', KeyEsc},
      {KeyF9, KeyDown, KeyEnter, KeyEnter},
  };
  for (const std::vector<int>& keys : scripts) {
    BrowserRun run(People(), false);
    InDirectory here(run.dir.path());
    run.Run(keys);
    // The single directory entry is the table itself, so not even an empty output file, or one
    // named "o", was created.
    EXPECT_EQ(std::distance(fs::directory_iterator(run.dir.path()), fs::directory_iterator()), 1);
    EXPECT_TRUE(run.printer.jobs.empty());
    EXPECT_TRUE(run.Messages().empty());
  }
}

// A full disk part way through stops the printout at once, with a message; what was
// written stays.
TEST(PrintDestination, AWriteFailureStopsThePrintoutAndSaysSo) {
  // The table is long enough for the write to fail while many records are still unread.
  BrowserRun run(Numbered(5000), false);
  InDirectory here(run.dir.path());
  bool failed = false;
  int readsAfter = 0;
  int reads = 0;
  run.files.SetFaultHook([&](platform::FileCall call, const std::string& path) {
    if (call == platform::FileCall::Read && path == run.Path()) {
      ++reads;
      if (failed) ++readsAfter;
    }
    // Only the first write fails. Later ones would succeed, so the end of the printout is the
    // program's own decision and not the result of repeated errors. The path is compared as typed,
    // without a directory.
    if (call == platform::FileCall::Write && path == "out.txt" && !failed) {
      failed = true;
      return ENOSPC;
    }
    return 0;
  });
  run.Run(ToFile("out.txt"));
  EXPECT_TRUE(failed);
  EXPECT_EQ(run.Messages(), (std::vector<std::string>{"Write Error On: out.txt"}));
  // A full printout would need at least one read for each of the 5000 records, so a lower count
  // shows that it ended early.
  EXPECT_LT(reads, 5000);
  EXPECT_EQ(readsAfter, 22);  // only the page shown again
  EXPECT_EQ(run.FileBytes(), run.original);
}

TEST(PrintDestination, TheOpenTableIsNoPlaceForAPrintout) {
  BrowserRun run(People(), false);
  InDirectory here(run.dir.path());
  // The bare name leads to the open table because the process runs in its directory. Existing
  // files are appended to, so without a refusal the printout would end up behind the records.
  run.Run(ToFile(run.name));
  EXPECT_EQ(run.Messages(), (std::vector<std::string>{"Not Printed Into The Table: T.DBF"}));
  EXPECT_EQ(run.FileBytes(), run.original);
}

// The Structure screen ---------------------------------------------------------------

struct StructurePrint : Scenario {
  StructurePrint() {
    TableBuilder b;
    b.AddField("NAME", 'C', 10);
    b.AddField("PRICE", 'N', 8, 2);
    b.AddRecord({"first", "    1.50"});
    b.AddRecord({"second", "   12.00"});
    b.AddRecord({"third", "  100.25"});
    dir.Write("T.DBF", b.Bytes());
  }
  // Esc passes the "No Matching Index" question; then F9 and "Show Record?".
  bool Print(const std::vector<int>& showRecord, const std::vector<int>& destination) {
    return Run(dir / "T.DBF", std::vector<int>{KeyEsc, KeyF9} + showRecord + destination);
  }
};

std::vector<std::string> StructureList(bool values) {
  std::vector<std::string> lines;
  if (values) lines.push_back(Blanks(18) + "Rec #2" + Blanks(9));
  lines.push_back(std::string("NAME       C   10") + (values ? " second    " : ""));
  lines.push_back(std::string("PRICE      N    8  2") + (values ? "    12.00" : ""));
  lines.push_back("Matching Index:");
  for (int i = 0; i < 10; ++i) lines.push_back("");
  lines.push_back("\f");
  return lines;
}

TEST(PrintStructure, WithARecordsValuesToThePrinter) {
  StructurePrint s;
  ASSERT_FALSE(
      s.Print(std::vector<int>{KeyEnter, '2'} + Repeat(KeyDel, 9) + std::vector<int>{KeyEnter},
              {KeyEnter}));
  EXPECT_TRUE(s.Messages().empty());
  ASSERT_EQ(s.printer.jobs.size(), 1u);
  std::vector<std::string> lines = Lines(s.printer.jobs[0]);
  ASSERT_FALSE(lines.empty());
  ExpectHeading(lines[0], s.dir / "T.DBF");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), StructureList(true));
  EXPECT_TRUE(s.ScreenShows("Matching Index:"));
}

TEST(PrintStructure, WithoutValuesToAFile) {
  StructurePrint s;
  InDirectory here(s.dir.path());
  // Down and Enter decline the record's values; the second Down and Enter choose a file.
  ASSERT_FALSE(
      s.Print({KeyDown, KeyEnter}, {KeyDown, KeyEnter, 's', '.', 't', 'x', 't', KeyEnter}));
  std::vector<std::string> lines = Lines(s.dir.Read("s.txt"));
  ASSERT_FALSE(lines.empty());
  ExpectHeading(lines[0], s.dir / "T.DBF");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), StructureList(false));
}

TEST(PrintStructure, ANumberOutsideTheTableAsksAgainAndEscPrintsNoValues) {
  StructurePrint s;
  // The table has records 1 to 3, so 500 and 0 are both turned down and the number is asked for
  // again. Esc then gives up the values only: the destination is still asked for and the structure
  // printed.
  const std::vector<int> rec = std::vector<int>{KeyEnter} + Keys("500") +
                               std::vector<int>{KeyEnter} + Keys("0") +
                               std::vector<int>{KeyEnter, KeyEsc};
  ASSERT_FALSE(s.Print(rec, {KeyEnter}));
  ASSERT_EQ(s.printer.jobs.size(), 1u);
  std::vector<std::string> lines = Lines(s.printer.jobs[0]);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), StructureList(false));
}

// A table in 1251 by its .cpg: its names and C values print as the list shows them.
TEST(PrintStructure, NamesAndValuesInTheTablesCodePage) {
  Scenario s;
  TableBuilder b;
  b.AddField("\xD6\xC5\xCD\xC0", 'C', 10).AddField("N", 'N', 3);
  b.AddRecord({"\xCF\xF0\xE8\xE2\xE5\xF2", "  5"});
  s.dir.Write("T.DBF", b.Bytes());
  s.dir.Write("T.cpg", "1251");
  ASSERT_FALSE(s.Run(s.dir / "T.DBF", std::vector<int>{KeyEsc, KeyF9, KeyEnter, '1'} +
                                          Repeat(KeyDel, 6) +
                                          std::vector<int>{KeyEnter, KeyEnter}));
  ASSERT_EQ(s.printer.jobs.size(), 1u);
  const std::vector<std::string> lines = Lines(s.printer.jobs[0]);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[2], "ЦЕНА       C   10 Привет    ");
  EXPECT_EQ(lines[3], "N          N    3   5");
}

// The real spooler: the structure's printout piped to a program without a shell.
struct SpoolerRun : StructurePrint {
  // Runs the program on the table with the spooler's command line, printing the
  // structure without values to the printer.
  void PrintWith(const std::string& commandLine) {
    // A printer that starts real processes takes the place of the recording one, while the
    // scenario's screen, files and clock stay in use, so Messages and ScreenShows still work.
    platform::SpoolerPrinter spooler(commandLine);
    shell::Session real(ui, files, processes, spooler);
    console.AddKeys({KeyEsc, KeyF9, KeyDown, KeyEnter, KeyEnter});
    // The keys contain none to leave the program, so running out of them is the expected end of
    // the run and the exception is dropped.
    try {
      shell::RunProgram(real, dir / "T.DBF");
    } catch (const platform::KeyScriptExhausted&) {
    }
  }
};

// The file's name is the locale's text: été typed on a UTF-8 terminal names the file
// with the bytes of UTF-8, never CP437's; a control character never enters it.
TEST(PrintToFile, TheTypedNameIsTheLocalesTextWithoutControlCharacters) {
  BrowserRun run(People(), false);
  InDirectory in(run.dir.path());
  const int e = platform::HeadlessConsole::CharacterKey(U'\u00e9');
  run.Run(
      std::vector<int>{KeyF9, KeyDown, KeyEnter, 'x', KeyCtrlU, e, 't', 1, KeyTab, e, KeyEnter});
  EXPECT_TRUE(run.dir.Exists("\xC3\xA9t\xC3\xA9"));
  EXPECT_EQ(run.ui.beeps, 2);
  ExpectHeading(Lines(run.dir.Read("\xC3\xA9t\xC3\xA9"))[0], run.Path());
}

TEST(PrintToSpooler, TheJobReachesTheCommandsStandardInput) {
  SpoolerRun s;
  const std::string script = s.dir / "keep.sh";
  WriteFileBytes(script, "#!/bin/sh\ncat > \"$1\"\n");
  // The command is started directly and not handed to a shell as text, so the script needs its
  // execute permission.
  fs::permissions(script, fs::perms::owner_all);
  s.PrintWith(script + " " + (s.dir / "job.txt"));
  EXPECT_TRUE(s.Messages().empty());
  std::vector<std::string> lines = Lines(s.dir.Read("job.txt"));
  ASSERT_FALSE(lines.empty());
  ExpectHeading(lines[0], s.dir / "T.DBF");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), StructureList(false));
}

TEST(PrintToSpooler, AFailingOrMissingCommandSaysSoAndTheProgramGoesOn) {
  struct Case {
    std::string commandLine;
    std::string message;
  };
  // The program "false" exists and starts, so its failure shows only in the job; a path that leads
  // to no program is reported before any job begins.
  const Case cases[] = {{"false", "Write Error On: Printer"},
                        {"/nonexistent/lp -d office", "Printer Not Ready"}};
  for (const Case& c : cases) {
    SpoolerRun s;
    s.PrintWith(c.commandLine);
    EXPECT_EQ(s.Messages(), (std::vector<std::string>{c.message})) << c.commandLine;
    EXPECT_TRUE(s.ScreenShows("Matching Index:")) << c.commandLine;
  }
}

}  // namespace
}  // namespace tabulon::testing
