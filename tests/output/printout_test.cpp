/*
 * Plays scripted keys through the record browser and the Structure screen and compares the
 * printout that comes out on a recording printer, in a file or at a real spooler command. The
 * captured bytes are cut at CR LF, the first line is checked by shape alone because it holds the
 * current time, and the remaining lines are compared with a list built by hand. Faults and key
 * presses injected during a job show where printing stops and which message follows. Several tests
 * also compare the table's bytes with those from before, since printing must leave them unchanged.
 */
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

// Eight fields of 10: a grid line of 89 characters, its ┐ at 89.
TEST(PrintRecords, TheGridIsPrintedFromTheScrollPositionClosedOnlyWhereItsEndShows) {
  TableBuilder b;
  for (int i = 1; i <= 8; ++i) b.AddField("F" + std::to_string(i), 'C', 10);
  b.AddRecord({"a", "b", "c", "d", "e", "f", "g", "h"});
  // One field's share of a rule is 11 columns: the opening glyph, the two-character name and eight
  // dashes.
  auto column = [](int i, const char* opening) {
    return opening + ("F" + std::to_string(i)) + Repeated("─", 8);
  };
  // Unscrolled: the 79 characters end in the last field's name, so no ┐ and no closing │;
  // the last field's value is cut after its first byte.
  std::string wideTop = column(1, "┌");
  std::string wideRecord;
  for (int i = 2; i <= 7; ++i) wideTop += column(i, "┬");
  // Seven whole fields fill 77 columns, and the glyph and one letter of F8 bring the line to 79.
  // The record line below is cut at the same place.
  wideTop += "┬F";
  for (char c : std::string("abcdefg")) wideRecord += "│" + std::string(1, c) + Blanks(9);
  wideRecord += "│h";
  // One field to the right: the grid from F1's closing ┬ on, its ┐ at 78.
  std::string scrolledTop;
  std::string scrolledRecord;
  for (int i = 2; i <= 8; ++i) scrolledTop += column(i, "┬");
  // F2 to F8 fill 77 columns and the corner is the 78th, so one blank pads the line to 79.
  scrolledTop += "┐ ";
  for (char c : std::string("bcdefgh")) scrolledRecord += "│" + std::string(1, c) + Blanks(9);
  scrolledRecord += "│ ";
  struct Case {
    const char* what;
    std::vector<int> keys;
    std::string top, record, bottom;
  };
  const Case cases[] = {
      {"unscrolled",
       {},
       wideTop,
       wideRecord,
       "└F1" + Repeated("─", 8) +
           [&] {
             // The corner piece with F1 has 11 columns, F2 to F7 add 66 and the cut F8 adds 2,
             // again 79 in all.
             std::string rest;
             for (int i = 2; i <= 7; ++i) rest += column(i, "┴");
             return rest + "┴F";
           }()},
      {"scrolled",
       {KeyRight},
       scrolledTop,
       scrolledRecord,
       [&] {
         std::string rule;
         for (int i = 2; i <= 8; ++i) rule += column(i, "┴");
         return rule + "┘ ";
       }()},
  };
  for (const Case& c : cases) {
    BrowserRun run(b, false);
    run.Run(c.keys + ToPrinter);
    ASSERT_EQ(run.printer.jobs.size(), 1u) << c.what;
    std::vector<std::string> lines = Lines(run.printer.jobs[0]);
    // The five lines are the heading, the top rule, the one record, the bottom rule and the form
    // feed.
    ASSERT_EQ(lines.size(), 5u) << c.what;
    EXPECT_EQ(lines[1], c.top) << c.what;
    EXPECT_EQ(lines[2], c.record) << c.what;
    EXPECT_EQ(lines[3], c.bottom) << c.what;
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

// Each value follows its field's description after one blank and keeps the field's full width:
// "second" is padded to 10, and 12.00 is set right in 8. The ten empty lines are the places for
// matching indexes, printed even if none was found.
std::vector<std::string> StructureList(bool values) {
  std::vector<std::string> lines;
  if (values) lines.push_back(Blanks(18) + "Rec #2      ");
  lines.push_back(std::string("NAME       C   10") + (values ? " second    " : ""));
  lines.push_back(std::string("PRICE      N    8  2") + (values ? "    12.00" : ""));
  lines.push_back("Matching Index:");
  for (int i = 0; i < 10; ++i) lines.push_back("");
  lines.push_back("\f");
  return lines;
}

TEST(PrintStructure, WithARecordsValuesToThePrinter) {
  StructurePrint s;
  // Enter accepts "Show Record?", and the six Del after the typed 2 clear what may stand behind it
  // in the prompt.
  ASSERT_FALSE(
      s.Print(std::vector<int>{KeyEnter, '2'} + Repeat(KeyDel, 6) + std::vector<int>{KeyEnter},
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
