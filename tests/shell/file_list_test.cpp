/*
 * Runs the program on a temporary directory with a command tail and scripted keys, then checks the
 * session's listing, the screen and the messages. The tail is resolved to a directory or to a
 * single table, with an optional record number after a comma, and a path that lists no table leads
 * to a prompt for another. Run returns false when the program has not ended by the time the keys
 * run out, so tests of a standing screen assert that, while RunToEnd serves the tests in which a
 * key ends the program. Some tests call ResolveTablePath directly to see the step and start record
 * it returns.
 */
#include "shell/file_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/key_codes.h"
#include "shell/path_resolution.h"
#include "support/scenario.h"
#include "support/table_builder.h"

namespace tabulon::testing {
namespace {

std::string SmallTable(int records = 1) {
  TableBuilder b;
  b.AddField("NAME", 'C', 10);
  for (int i = 0; i < records; ++i) b.AddRecord({"N" + std::to_string(i)});
  return b.Bytes();
}

// Sorting goes by byte value, so the capitals come before alpha.dbf, and the extension is accepted
// in either case. X.DBF is a directory and notes.txt has another extension, so neither is listed
// or counted.
TEST(FileList, ListsTheDirectorysTablesSortedWithCountAndSize) {
  Scenario s;
  s.dir.Write("ORDERS.DBF", SmallTable(3));
  s.dir.Write("CUST.DBF", SmallTable(1));
  s.dir.Write("alpha.dbf", SmallTable(2));
  s.dir.Write("notes.txt", "not a table");
  std::filesystem::create_directory(s.dir / "X.DBF");
  ASSERT_FALSE(s.Run(s.dir.path(), {}));

  EXPECT_EQ(s.session.directory, s.dir.path() + "/");
  EXPECT_EQ(s.session.searchSpec, s.dir.path() + "/*.DBF");
  EXPECT_EQ(s.session.fileNames, (std::vector<std::string>{"CUST.DBF", "ORDERS.DBF", "alpha.dbf"}));
  // The same records give the same bytes, so building the tables again yields the file sizes. The
  // total covers whole files, headers included.
  int64_t total =
      static_cast<int64_t>(SmallTable(3).size() + SmallTable(1).size() + SmallTable(2).size());
  EXPECT_EQ(s.session.totalBytes, total);
  EXPECT_TRUE(s.ScreenShows("3 DBFs, " + std::to_string(total) + " Bytes"));
  EXPECT_EQ(s.Text(1),
            "Help(F1),Ren(F2),Copy(F3),Path(F4),Find(F5),cLone HDR(F6),Make(F7),DOS(F9),Enter");
  EXPECT_EQ(s.Row(25).substr(0, 7), "TABULON");
  EXPECT_EQ(s.Attr(25, 1), 31);
  EXPECT_EQ(s.Attr(2, 1), 63);
}

// Listing a directory removes the hidden files killed runs left there, and only those:
// a temporary that a run still writes holds its lock.
TEST(FileList, ListingRemovesLeftoversNoRunHolds) {
  Scenario s;
  s.dir.Write("T.DBF", SmallTable());
  const std::string leftover = ".T.DBF.0123456789ab";
  s.dir.Write(leftover, SmallTable());
  // The file object has to outlive the run: closing it would drop the lock, and the temporary
  // would look like a leftover.
  std::optional<platform::File> written = s.files.CreateBeside(s.dir / "T.DBF", 0644);
  ASSERT_TRUE(written);
  const std::string writing = std::filesystem::path(written->path()).filename();
  // Near misses of a leftover's name, which is a dot, the table's name, a dot and twelve
  // lower-case hex digits. The first has another ending, the second has capitals and the third
  // lacks the leading dot, so all three must survive.
  const std::vector<std::string> kept = {".T.DBF.keep", ".T.DBF.0123456789AB",
                                         "T.DBF.0123456789ab"};
  for (const std::string& name : kept) s.dir.Write(name, "other");
  ASSERT_FALSE(s.Run(s.dir.path(), {}));
  EXPECT_EQ(s.session.fileNames, (std::vector<std::string>{"T.DBF"}));
  EXPECT_FALSE(s.dir.Exists(leftover));
  EXPECT_TRUE(s.dir.Exists(writing)) << writing;
  for (const std::string& name : kept) EXPECT_TRUE(s.dir.Exists(name)) << name;
}

TEST(FileList, EscEndsTheProgram) {
  Scenario s;
  s.dir.Write("A.DBF", SmallTable());
  s.dir.Write("B.DBF", SmallTable());
  s.RunToEnd(s.dir.path(), {KeyEsc});
  EXPECT_EQ(s.exitStatus, 0);
}

TEST(FileList, TrailingSeparatorIsDoubledAndHarmless) {
  Scenario s;
  s.dir.Write("A.DBF", SmallTable());
  s.dir.Write("B.DBF", SmallTable());
  // The separator is appended whatever the path ends with. The doubled one still names the same
  // directory, so both tables are found.
  ASSERT_FALSE(s.Run(s.dir.path() + "/", {}));
  EXPECT_EQ(s.session.directory, s.dir.path() + "//");
  EXPECT_EQ(s.session.fileNames.size(), 2u);
}

TEST(FileList, NoArgumentListsTheCurrentDirectory) {
  Scenario s;
  s.dir.Write("ONE.DBF", SmallTable());
  s.dir.Write("TWO.DBF", SmallTable());
  auto previous = std::filesystem::current_path();
  std::filesystem::current_path(s.dir.path());
  // A tail of blanks alone counts as no argument. The session's directory then stays empty, and
  // the bare names resolve against the current directory.
  bool ended = s.Run("   ", {});
  // Restored before the assert, because a failed ASSERT returns from the test at once and would
  // leave later tests in the temporary directory.
  std::filesystem::current_path(previous);
  ASSERT_FALSE(ended);
  EXPECT_EQ(s.session.directory, "");
  EXPECT_EQ(s.session.fileNames, (std::vector<std::string>{"ONE.DBF", "TWO.DBF"}));
}

TEST(FileList, NamesWithBlanksAndNonAsciiBytesKeepTheirBytes) {
  Scenario s;
  s.dir.Write(" LEAD.DBF", SmallTable());
  s.dir.Write("M\xC3\xBCLLER.DBF", SmallTable());
  ASSERT_FALSE(s.Run(s.dir.path(), {}));
  // Names are kept as bytes: the leading blank survives and sorts before M, and the two bytes of
  // the UTF-8 letter come back unchanged.
  EXPECT_EQ(s.session.fileNames, (std::vector<std::string>{" LEAD.DBF", "M\xC3\xBCLLER.DBF"}));
}

TEST(FileList, MoreThan300TablesListsTheFirst300Sorted) {
  Scenario s;
  for (int i = 0; i < 305; ++i) {
    char name[32];
    // Names are created in descending order, and each file has a size of its own: T304 gets 1 byte
    // and T000 gets 305. A total that still counted the five files left out would therefore differ
    // from the sum over the listed names. The contents are no valid table, so listing cannot
    // depend on reading a header.
    std::snprintf(name, sizeof name, "T%03d.DBF", 304 - i);
    s.dir.Write(name, std::string(static_cast<size_t>(i + 1), 'x'));
  }
  ASSERT_FALSE(s.Run(s.dir.path(), {}));
  EXPECT_EQ(s.session.fileNames.size(), 300u);
  EXPECT_TRUE(std::is_sorted(s.session.fileNames.begin(), s.session.fileNames.end()));
  int64_t sum = 0;
  for (const auto& name : s.session.fileNames)
    sum += static_cast<int64_t>(std::filesystem::file_size(s.dir / name));
  EXPECT_EQ(s.session.totalBytes, sum);
  EXPECT_TRUE(s.ScreenShows("300 DBFs, "));
}

TEST(FileList, F4AsksForANewPathAndListsIt) {
  Scenario s;
  s.dir.Write("A.DBF", SmallTable());
  s.dir.Write("B.DBF", SmallTable());
  // No Enter follows the path, so the keys run out with the prompt still open and the typed text
  // in it. The second scenario adds Enter and gets the listing.
  ASSERT_FALSE(s.Run(s.dir.path(), std::vector<int>{KeyF4} + Keys(s.dir / "Other")));
  EXPECT_TRUE(s.ScreenShows("Set DBF Path:"));
  EXPECT_TRUE(s.ScreenShows(s.dir / "Other"));
  Scenario t;
  t.dir.Write("A.DBF", SmallTable());
  t.dir.Write("B.DBF", SmallTable());
  std::filesystem::create_directory(t.dir / "Other");
  for (const char* name : {"C.DBF", "D.DBF", "E.DBF"})
    t.dir.Write(std::string("Other/") + name, SmallTable());
  ASSERT_FALSE(t.Run(t.dir.path(),
                     std::vector<int>{KeyF4} + Keys(t.dir / "Other") + std::vector<int>{KeyEnter}));
  EXPECT_EQ(t.session.directory, t.dir / "Other/");
  EXPECT_EQ(t.session.fileNames, (std::vector<std::string>{"C.DBF", "D.DBF", "E.DBF"}));
  EXPECT_TRUE(t.ScreenShows("3 DBFs, "));
}

TEST(FileList, F10AndInsOpenTheHelpMenu) {
  for (int key : {KeyF10, KeyIns}) {
    Scenario s;
    s.dir.Write("A.DBF", SmallTable());
    s.dir.Write("B.DBF", SmallTable());
    ASSERT_FALSE(s.Run(s.dir.path(), {key})) << key;
    EXPECT_TRUE(s.ScreenShows("Options:")) << key;
    EXPECT_TRUE(s.ScreenShows("cLone HDR (F6)")) << key;
  }
}

struct NoTablesCase {
  const char* what;
  std::string argument;  // relative to the temporary directory
};

TEST(PathResolution, NothingFoundAsksForAPathAndEscEnds) {
  const NoTablesCase cases[] = {
      {"empty directory", ""},
      {"missing directory", "/nowhere"},
      {"missing table name", "/nowhere/none"},
  };
  for (const auto& c : cases) {
    Scenario s;
    ASSERT_FALSE(s.Run(s.dir.path() + c.argument, {})) << c.what;
    EXPECT_TRUE(s.ScreenShows("Set DBF Path:")) << c.what;
    s.RunToEnd("", {KeyEsc});
    EXPECT_EQ(s.exitStatus, 0) << c.what;
  }
}

// The prompt comes with the reason, for the command line's path and for an answer alike.
TEST(PathResolution, APathThatListsNoTableSaysWhyBeforeThePrompt) {
  const struct {
    const char* what;
    std::string argument;  // relative to the temporary directory
    std::string message;   // after the temporary directory
  } cases[] = {
      {"missing directory", "/nonexistent", "Not Found: %/nonexistent"},
      {"missing table name", "/nowhere/none", "Not Found: %/nowhere/none"},
      {"empty directory", "", "No DBFs In: %"},
  };
  for (const auto& c : cases) {
    Scenario s;
    std::string message = c.message;
    // The % marks where the temporary directory's path goes, which is known only once the scenario
    // exists.
    message.replace(message.find('%'), 1, s.dir.path());
    ASSERT_FALSE(s.Run(s.dir.path() + c.argument, {})) << c.what;
    ASSERT_EQ(s.Messages(), std::vector<std::string>{message}) << c.what;
    EXPECT_EQ(s.clock.shown()[0].ticks, 36) << c.what;
    EXPECT_TRUE(s.ScreenShows("Set DBF Path:")) << c.what;
  }
  // an answer that lists nothing says so too; Esc at the prompt then ends
  Scenario s;
  // The tail fails first, then the answer typed at the prompt fails the same way, which gives two
  // messages in this order before Esc.
  s.RunToEnd(s.dir / "gone", Keys(s.dir / "missing") + std::vector<int>{KeyEnter, KeyEsc});
  EXPECT_EQ(s.Messages(), (std::vector<std::string>{"Not Found: " + (s.dir / "gone"),
                                                    "Not Found: " + (s.dir / "missing")}));
  // the current directory, named by nothing
  Scenario t;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(t.dir.path());
  t.RunToEnd("", {KeyEsc});
  std::filesystem::current_path(previous);
  // An empty path would leave the message without a name, so the current directory is reported as
  // a dot.
  EXPECT_EQ(t.Messages(), std::vector<std::string>{"No DBFs In: ."});
}

// A blank may begin or end a name: the command tail keeps its blanks when it names a file
// or directory as it stands, and loses them otherwise.
TEST(PathResolution, CommandLineNamesKeepTheirBlanksWhenTheyExist) {
  const struct {
    const char* tail;
    const char* listed;  // the one listed name
    const char* status;  // the start of row 25 once the table is open
  } cases[] = {
      {" LEAD.DBF", " LEAD.DBF", ""},       {" LEAD", " LEAD.DBF", ""},
      {" LEAD.DBF,2", " LEAD.DBF", "2/3 "}, {"TRAIL.DBF ", "TRAIL.DBF ", ""},
      {"  ONE.DBF  ", "ONE.DBF", ""},
  };
  for (const auto& c : cases) {
    Scenario s;
    // The record counts differ so that the status line tells which file was opened: 2/3 fits only
    // the three-record file with the leading blank. LEAD.DBF is the file that would be picked if
    // the blank were trimmed too early. ONE.DBF has no twin with blanks, so its tail names a file
    // only after trimming.
    s.dir.Write(" LEAD.DBF", SmallTable(3));
    s.dir.Write("LEAD.DBF", SmallTable(1));
    s.dir.Write("TRAIL.DBF ", SmallTable(1));
    s.dir.Write("ONE.DBF", SmallTable(1));
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(s.dir.path());
    const bool ended = s.Run(c.tail, {});
    std::filesystem::current_path(previous);
    ASSERT_FALSE(ended) << c.tail;
    EXPECT_EQ(s.session.fileNames, std::vector<std::string>{c.listed}) << c.tail;
    EXPECT_EQ(s.Messages(), std::vector<std::string>{}) << c.tail;
    EXPECT_EQ(s.Text(25).substr(0, std::string(c.status).size()), c.status) << c.tail;
  }
}

TEST(PathResolution, EmptyAnswerEndsTheProgram) {
  Scenario s;
  // The directory is empty, so the prompt comes up first and Enter answers it with nothing. That
  // ends the program with status 0 instead of asking again.
  s.RunToEnd(s.dir.path(), {KeyEnter});
  EXPECT_EQ(s.exitStatus, 0);
}

TEST(PathResolution, UnreadableDirectoryAsksForAPath) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  Scenario s;
  std::filesystem::create_directory(s.dir / "locked");
  // Written before the permissions are taken away, since afterwards no file could be created in
  // the directory.
  s.dir.Write("locked/A.DBF", SmallTable());
  std::filesystem::permissions(s.dir / "locked", std::filesystem::perms::none);
  ASSERT_FALSE(s.Run(s.dir / "locked", {}));
  EXPECT_TRUE(s.ScreenShows("Set DBF Path:"));
}

TEST(PathResolution, ListingFailureFromTheFileLayerAsksForAPath) {
  Scenario s;
  s.dir.Write("A.DBF", SmallTable());
  // Only the List call fails. The directory exists and holds a table, so the prompt can come only
  // from the failed listing.
  s.files.SetFaultHook([](platform::FileCall call, const std::string&) {
    return call == platform::FileCall::List ? EIO : 0;
  });
  ASSERT_FALSE(s.Run(s.dir.path(), {}));
  EXPECT_TRUE(s.ScreenShows("Set DBF Path:"));
}

struct SingleTableCase {
  const char* what;
  std::string file;      // written into the directory
  std::string argument;  // after the directory and "/"
  std::string name;      // the one listed name
};

// A missing extension is added, and a given one may differ in case from the file's, but the name
// listed is the one on disk: cust.dbf lists cust.Dbf.
TEST(PathResolution, ATableNameListsThatTableAlone) {
  const SingleTableCase cases[] = {
      {"name with extension", "CUST.DBF", "CUST.DBF", "CUST.DBF"},
      {"name without extension", "CUST.DBF", "CUST", "CUST.DBF"},
      {"lower-case name gets .dbf", "cust.dbf", "cust", "cust.dbf"},
      {"record after a comma", "CUST.DBF", "CUST.DBF, 25", "CUST.DBF"},
      {"extension in another case than the file's", "CUSTOMER.DBF", "CUSTOMER.dbf", "CUSTOMER.DBF"},
      {"capitals' extension for a lower-case file", "cust.dbf", "cust.DBF", "cust.dbf"},
      {"mixed-case extension on disk", "cust.Dbf", "cust.dbf", "cust.Dbf"},
      {"name without extension, then a record", "CUSTOMER.DBF", "CUSTOMER,5", "CUSTOMER.DBF"},
      {"lower-case name without extension, then a record", "customer.dbf", "customer,5",
       "customer.dbf"},
      {"a comma in the table's own name", "a,b.DBF", "a,b.DBF", "a,b.DBF"},
  };
  // A fresh directory for each case keeps one case's file from answering another's argument, as
  // CUST.DBF and cust.dbf could.
  for (const auto& c : cases) {
    Scenario s;
    s.dir.Write(c.file, SmallTable());
    // With a second table present, listing the whole directory would give two names, so a single
    // name shows that the argument picked the table.
    s.dir.Write("OTHER.DBF", SmallTable());
    s.Run(s.dir / c.argument, {});
    EXPECT_EQ(s.session.fileNames, std::vector<std::string>{c.name}) << c.what;
    EXPECT_EQ(s.session.fileNames.size(), 1u) << c.what;
    EXPECT_EQ(s.session.directory, s.dir.path() + "/") << c.what;
  }
}

// The number is read as far as it goes: blanks are skipped, -3x gives -3, and abc gives 0, the
// same as no number at all. The table has one record, yet 25 and -3 come back unchanged, so
// resolving does not check the number against the table.
TEST(PathResolution, ARecordNumberAfterACommaBecomesTheStartRecord) {
  struct Case {
    const char* tail;
    int64_t startRecord;
  } cases[] = {{"CUST.DBF,25", 25}, {"CUST.DBF,   7", 7}, {"CUST.DBF,-3x", -3}, {"CUST.DBF,abc", 0},
               {"CUST.DBF", 0},     {"CUST,5", 5},        {"CUST.dbf,9", 9},    {"CUST, 12", 12}};
  for (const auto& c : cases) {
    Scenario s;
    s.dir.Write("CUST.DBF", SmallTable());
    const shell::Next next =
        shell::ResolveTablePath(s.session, shell::Next::Resolve(s.dir / c.tail));
    EXPECT_EQ(next.step, shell::Next::Step::FileList);
    EXPECT_EQ(next.open.startRecord, c.startRecord) << c.tail;
    EXPECT_EQ(s.session.fileNames, std::vector<std::string>{"CUST.DBF"}) << c.tail;
    EXPECT_EQ(s.session.directory, s.dir.path() + "/") << c.tail;
  }
}

// A comma is part of a name that exists; only after it fails is the rest a record number.
TEST(PathResolution, ACommaInAnExistingNameIsNoRecordNumber) {
  Scenario s;
  s.dir.Write("a,5.DBF", SmallTable());
  // This is the table a wrong reading would list: cutting the tail at the comma leaves the name a,
  // which becomes a.DBF with start record 5.
  s.dir.Write("a.DBF", SmallTable());
  const shell::Next next =
      shell::ResolveTablePath(s.session, shell::Next::Resolve(s.dir / "a,5.DBF"));
  EXPECT_EQ(next.step, shell::Next::Step::FileList);
  EXPECT_EQ(next.open.startRecord, 0);
  EXPECT_EQ(s.session.fileNames, std::vector<std::string>{"a,5.DBF"});
}

// Only the extension's case is free: the name part must match the file's exactly.
TEST(PathResolution, TheNamePartKeepsItsCase) {
  Scenario s;
  s.dir.Write("CUSTOMER.DBF", SmallTable());
  for (const char* argument : {"customer.dbf", "customer.DBF", "Customer.Dbf"}) {
    const shell::Next next =
        shell::ResolveTablePath(s.session, shell::Next::Resolve(s.dir / argument));
    // Resolving does not fail on a name that matches no file. It still goes on to the file list
    // with the name as typed, and CUSTOMER.DBF is not put in its place.
    EXPECT_EQ(next.step, shell::Next::Step::FileList) << argument;
    EXPECT_EQ(s.session.fileNames, std::vector<std::string>{argument}) << argument;
  }
}

// A path ending in the extension may still be a directory, and then its tables are listed. The
// separator is appended here too, so data.dbf/ becomes data.dbf// in the session.
TEST(PathResolution, ADirectoryWhoseNameHoldsTheExtensionIsListed) {
  const struct {
    const char* directory;
    const char* argument;
    const char* listed;  // session.directory, after the temporary directory and "/"
  } cases[] = {{"data.dbf", "data.dbf/", "data.dbf//"}, {"old.DBF", "old.DBF", "old.DBF/"}};
  for (const auto& c : cases) {
    Scenario s;
    std::filesystem::create_directory(s.dir / c.directory);
    s.dir.Write(std::string(c.directory) + "/B.DBF", SmallTable());
    s.dir.Write(std::string(c.directory) + "/A.DBF", SmallTable());
    ASSERT_FALSE(s.Run(s.dir / c.argument, {})) << c.argument;
    EXPECT_EQ(s.session.directory, s.dir / c.listed) << c.argument;
    EXPECT_EQ(s.session.fileNames, (std::vector<std::string>{"A.DBF", "B.DBF"})) << c.argument;
    EXPECT_TRUE(s.ScreenShows("2 DBFs, ")) << c.argument;

    // a table in it, named without its extension
    const std::string table = std::string(c.directory) + "/A";
    // In data.dbf/A the extension stands only in the directory part, so A still counts as a name
    // without one and is found as A.DBF. The session is the one used above, and its two names must
    // be replaced by this one.
    const shell::Next next =
        shell::ResolveTablePath(s.session, shell::Next::Resolve(s.dir / table));
    EXPECT_EQ(next.step, shell::Next::Step::FileList) << table;
    EXPECT_EQ(s.session.fileNames, std::vector<std::string>{"A.DBF"}) << table;
    // The directory is the argument up to its last separator, so nothing is doubled here, unlike
    // the listing above.
    EXPECT_EQ(s.session.directory, s.dir / c.directory + "/") << table;
  }
}

}  // namespace
}  // namespace tabulon::testing
