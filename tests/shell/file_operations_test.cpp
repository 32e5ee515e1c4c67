#include "shell/file_operations.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf/clone_header.h"
#include "platform/key_codes.h"
#include "platform/processes.h"
#include "support/scenario.h"
#include "support/table_builder.h"

namespace tabulon::testing {
namespace {

namespace fs = std::filesystem;

// Record i holds "N" plus i and the number i, so tables with different record counts have
// different bytes and a test can tell which one a file holds. AGE is 3 wide, which fits numbers up
// to 999.
std::string SmallTable(int records = 2) {
  TableBuilder b;
  b.AddField("NAME", 'C', 10);
  b.AddField("AGE", 'N', 3);
  for (int i = 1; i <= records; ++i) b.AddRecord({"N" + std::to_string(i), std::to_string(i)});
  return b.Bytes();
}

// A name box's answer: the text typed over the prefilled name, the rest of it deleted.
std::vector<int> Answer(const std::string& text) {
  // Without the deletes a short answer would keep the old tail: "/t/C" typed over "/t/A.DBF" would
  // read "/t/C.DBF". The count of 64 matches the width of the name field, so it clears whatever is
  // left.
  return Keys(text) + Repeat(KeyDel, 64) + std::vector<int>{KeyEnter};
}

// Every name in the directory, hidden ones too: what an operation may have left behind.
std::vector<std::string> AllNames(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  // A directory iterator gives names in no fixed order; sorting lets the tests compare against a
  // literal list.
  std::sort(names.begin(), names.end());
  return names;
}

// Two tables, A.DBF under the bar and B.DBF.
struct TwoTables : Scenario {
  // The base class has made the directory, and the initializers of a and b below have run, before
  // this body starts, so both are ready to use here.
  TwoTables() {
    dir.Write("A.DBF", a);
    dir.Write("B.DBF", b);
  }
  bool RunKeys(const std::vector<int>& keys) { return Run(dir.path(), keys); }
  // Two records here and three in b: the contents differ, so a swapped or overwritten file shows
  // up in a byte comparison.
  std::string a = SmallTable(2);
  std::string b = SmallTable(3);
};

TEST(Rename, MovesTheFileAndListsTheDirectoryAgain) {
  TwoTables s;
  ASSERT_FALSE(s.RunKeys(std::vector<int>{KeyF2} + Answer(s.dir / "C.DBF")));
  EXPECT_FALSE(s.dir.Exists("A.DBF"));
  EXPECT_EQ(s.dir.Read("C.DBF"), s.a);
  // Checks the list held by the session, not the disk: it fails if the old name stays in memory
  // after the rename.
  EXPECT_EQ(s.session.fileNames, (std::vector<std::string>{"B.DBF", "C.DBF"}));
}

// A target typed without an extension is made a table the File list shows.
TEST(Rename, ATargetWithoutExtensionGetsTheTableExtension) {
  const struct {
    const char* typed;
    const char* made;
  } cases[] = {{"COPY1", "COPY1.DBF"},
               {"copy1", "copy1.dbf"},
               {"Copy1", "Copy1.dbf"},
               {"COPY1.TXT", "COPY1.TXT"},
               {"COPY1.", "COPY1."}};
  for (int key : {KeyF2, KeyF3}) {
    for (const auto& c : cases) {
      TwoTables s;
      std::vector<int> keys = std::vector<int>{key} + Answer(s.dir / c.typed);
      ASSERT_FALSE(s.RunKeys(keys)) << c.typed;
      EXPECT_EQ(s.dir.Read(c.made), s.a) << key << " " << c.typed;
      EXPECT_EQ(s.dir.Exists("A.DBF"), key == KeyF3) << c.typed;
      std::vector<std::string> names = key == KeyF3 ? std::vector<std::string>{"A.DBF", "B.DBF"}
                                                    : std::vector<std::string>{"B.DBF"};
      names.push_back(c.made);
      std::sort(names.begin(), names.end());
      EXPECT_EQ(AllNames(s.dir), names) << key << " " << c.typed;
    }
  }
}

// Names typed into the name boxes are the locale's text (UTF-8), shown so in the list;
// Ctrl-U clears the prefilled name, and no control character enters it.
TEST(NameBox, TypedNamesAreTheLocalesTextWithoutControlCharacters) {
  const int e = platform::HeadlessConsole::CharacterKey(U'\u00e9');
  for (int key : {KeyF2, KeyF3}) {
    TwoTables s;
    const std::vector<int> keys = std::vector<int>{key, KeyCtrlU} + Keys(s.dir.path() + "/") +
                                  std::vector<int>{e, 't', KeyCtrlA, KeyCtrlV, KeyTab, e} +
                                  Keys(".DBF\r");
    ASSERT_FALSE(s.RunKeys(keys)) << key;
    EXPECT_EQ(s.dir.Read("\xC3\xA9t\xC3\xA9.DBF"), s.a) << key;
    EXPECT_EQ(s.ui.beeps, 3) << key;
    EXPECT_TRUE(s.ScreenShows("\u00e9\u00b7t\u00e9\u00b7.DBF")) << key;
  }
}

TEST(Rename, EscLeavesEverythingAsItWas) {
  TwoTables s;
  // The X has already changed the text in the box when Esc arrives, so this also covers a
  // half-typed name.
  ASSERT_FALSE(s.RunKeys({KeyF2, 'X', KeyEsc}));
  EXPECT_EQ(AllNames(s.dir), (std::vector<std::string>{"A.DBF", "B.DBF"}));
  EXPECT_TRUE(s.Messages().empty());
}

TEST(Rename, ANameThatExistsIsNeverReplaced) {
  TwoTables s;
  ASSERT_FALSE(s.RunKeys(std::vector<int>{KeyF2} + Answer(s.dir / "B.DBF")));
  EXPECT_EQ(s.Messages(), (std::vector<std::string>{s.dir / "B.DBF Exists!"}));
  EXPECT_EQ(s.clock.shown()[0].ticks, 18);
  EXPECT_EQ(s.dir.Read("A.DBF"), s.a);
  EXPECT_EQ(s.dir.Read("B.DBF"), s.b);
}

// Another program makes the name between the check and the rename: the check answers
// "none" while the file appears; the rename must still refuse it.
TEST(Rename, ANameMadeAfterTheCheckIsNeverReplaced) {
  TwoTables s;
  const std::string target = s.dir / "C.DBF";
  // The hook sees each file call first. A nonzero return is taken as that call's errno, and 0 lets
  // the real call go ahead.
  s.files.SetFaultHook([&](platform::FileCall call, const std::string& path) {
    if (call == platform::FileCall::Exists && path == target) {
      WriteFileBytes(target, "another program's file");
      return ENOENT;
    }
    return 0;
  });
  ASSERT_FALSE(s.RunKeys(std::vector<int>{KeyF2} + Answer(target)));
  EXPECT_EQ(s.Messages(), (std::vector<std::string>{target + " Exists!"}));
  // The other program's bytes prove that the file was not replaced; its mere existence would not,
  // since a successful rename also leaves a C.DBF.
  EXPECT_EQ(s.dir.Read("C.DBF"), "another program's file");
  EXPECT_EQ(s.dir.Read("A.DBF"), s.a);
}

TEST(Rename, RefusedRenamesAndDeletesSaySo) {
  struct Case {
    const char* what;
    platform::FileCall call;
    int error;
    std::vector<int> keys;  // after the operation's key
    int key;
    std::string message;  // after the directory
  };
  // An empty message selects the text for another file system, which names the target instead of
  // the source. EXDEV is what a rename gives across a mount boundary; injecting it avoids the need
  // for a second file system.
  const Case cases[] = {
      {"rename refused", platform::FileCall::Rename, EACCES, {}, KeyF2, "/A.DBF Not Renamed!"},
      {"rename across file systems", platform::FileCall::Rename, EXDEV, {}, KeyF2, ""},
      {"delete refused",
       platform::FileCall::Remove,
       EPERM,
       {KeyEnter},
       KeyDel,
       "/A.DBF Not Deleted!"},
  };
  for (const Case& c : cases) {
    TwoTables s;
    s.files.SetFaultHook(
        [&](platform::FileCall call, const std::string&) { return call == c.call ? c.error : 0; });
    std::vector<int> keys{c.key};
    // The answer is added here and not in the table because it contains the directory, which is
    // new for each case. Delete has no name box and goes straight to its question.
    if (c.key == KeyF2) keys = keys + Answer(s.dir / "C.DBF");
    keys = keys + c.keys;
    ASSERT_FALSE(s.RunKeys(keys)) << c.what;
    const std::string expected = c.message.empty()
                                     ? "Not Renamed, Other File System: " + (s.dir / "C.DBF")
                                     : s.dir.path() + c.message;
    EXPECT_EQ(s.Messages(), (std::vector<std::string>{expected})) << c.what;
    EXPECT_EQ(s.clock.shown()[0].ticks, 18) << c.what;
    // One check serves both operations: a refused rename must not leave C.DBF, and a refused
    // delete must not lose A.DBF.
    EXPECT_EQ(AllNames(s.dir), (std::vector<std::string>{"A.DBF", "B.DBF"})) << c.what;
  }
}

TEST(Delete, YesRemovesTheFileAndNoKeepsIt) {
  TwoTables s;
  ASSERT_FALSE(s.RunKeys({KeyDel}));
  EXPECT_TRUE(s.ScreenShows("Delete " + (s.dir / "A.DBF") + "?"));
  ASSERT_FALSE(s.RunKeys({KeyDown, KeyEnter}));  // No
  EXPECT_TRUE(s.dir.Exists("A.DBF"));
  TwoTables t;
  // Yes is under the bar when the question opens, so Enter alone takes it; No needs a KeyDown
  // first.
  ASSERT_FALSE(t.RunKeys({KeyDel, KeyEnter}));  // Yes
  EXPECT_EQ(AllNames(t.dir), (std::vector<std::string>{"B.DBF"}));
  EXPECT_EQ(t.session.fileNames, (std::vector<std::string>{"B.DBF"}));
}

// A.DBF a dBASE III table with a memo field, its memo file beside it as A.DBT.
struct MemoTable : TwoTables {
  MemoTable() {
    TableBuilder t;
    t.Version(0x83);
    t.AddField("NAME", 'C', 10);
    t.AddField("NOTES", 'M', 10);
    t.AddRecord({"N1", "1"});
    a = t.Bytes();
    dir.Write("A.DBF", a);
    dir.Write("A.DBT", memo);
  }
  std::string memo = Dbase3Memo({"first note"});
};

// The File list shows tables only: a copy or a rename takes the memo file along under the
// new name, in the case of its extension, or the new table's memos would be lost.
TEST(CopyAndRename, TakeTheMemoFileAlong) {
  for (int key : {KeyF2, KeyF3}) {
    for (const char* typed : {"C.DBF", "c"}) {
      MemoTable s;
      ASSERT_FALSE(s.RunKeys(std::vector<int>{key} + Answer(s.dir / typed))) << typed;
      const std::string stem = typed[0] == 'C' ? "C" : "c";
      const std::string table = stem + (typed[0] == 'C' ? ".DBF" : ".dbf");
      const std::string memo = stem + (typed[0] == 'C' ? ".DBT" : ".dbt");
      EXPECT_EQ(s.dir.Read(table), s.a) << key << typed;
      EXPECT_EQ(s.dir.Read(memo), s.memo) << key << typed;
      std::vector<std::string> names = {"B.DBF", table, memo};
      if (key == KeyF3) names.insert(names.end(), {"A.DBF", "A.DBT"});
      std::sort(names.begin(), names.end());
      EXPECT_EQ(AllNames(s.dir), names) << key << typed;
    }
  }
}

// A memo file already under the new name is never replaced by a rename, and by a copy
// only after Yes; nothing is written before both answers.
TEST(CopyAndRename, AMemoFileUnderTheNewNameIsKept) {
  for (int key : {KeyF2, KeyF3}) {
    for (bool yes : {false, true}) {
      if (key == KeyF2 && yes) continue;
      MemoTable s;
      s.dir.Write("C.DBT", "someone else's");
      std::vector<int> keys = std::vector<int>{key} + Answer(s.dir / "C.DBF");
      if (key == KeyF3) keys.push_back(yes ? KeyEnter : KeyEsc);
      ASSERT_FALSE(s.RunKeys(keys)) << key << yes;
      EXPECT_EQ(s.dir.Read("C.DBT"), yes ? s.memo : "someone else's") << key;
      EXPECT_EQ(s.dir.Exists("C.DBF"), yes) << key;
      EXPECT_EQ(s.dir.Read("A.DBF"), s.a) << key;
      EXPECT_EQ(s.dir.Read("A.DBT"), s.memo) << key;
      EXPECT_EQ(s.Messages().back(), key == KeyF2
                                         ? s.dir / "C.DBT Exists!"
                                         : s.dir / (yes ? "A.DBF Copied!" : "A.DBF Not Copied!"));
    }
  }
}

TEST(Copy, GivesTheSameBytesAndTheSourcesModificationTime) {
  TwoTables s;
  TableBuilder big;
  big.AddField("TEXT", 'C', 100);
  for (int i = 0; i < 100; ++i) big.AddRecord({std::string(100, static_cast<char>('a' + i % 26))});
  s.dir.Write("A.DBF", big.Bytes());
  // a day in 1994, to the nanosecond
  ASSERT_EQ(s.files.SetTimes(s.dir / "A.DBF", {763'000'000'123'456'789, 762'000'000'987'654'321}),
            0);
  ASSERT_FALSE(s.RunKeys(std::vector<int>{KeyF3} + Answer(s.dir / "COPY.DBF")));
  EXPECT_EQ(s.Messages(),
            (std::vector<std::string>{"Copying " + (s.dir / "A.DBF"), s.dir / "A.DBF Copied!"}));
  EXPECT_EQ(s.dir.Read("COPY.DBF"), big.Bytes());
  EXPECT_EQ(s.files.Times(s.dir / "COPY.DBF")->modified, s.files.Times(s.dir / "A.DBF")->modified);
  EXPECT_EQ(AllNames(s.dir), (std::vector<std::string>{"A.DBF", "B.DBF", "COPY.DBF"}));
  EXPECT_EQ(s.session.fileNames.size(), 3u);
}

TEST(Copy, OverAnExistingFileOnlyAfterYes) {
  for (bool yes : {false, true}) {
    TwoTables s;
    std::vector<int> keys = std::vector<int>{KeyF3} + Answer(s.dir / "B.DBF");
    // Enter accepts the overwrite and Esc declines it; a declined copy must end with the same "Not
    // Copied!" message as a failed one.
    keys.push_back(yes ? KeyEnter : KeyEsc);
    ASSERT_FALSE(s.RunKeys(keys)) << yes;
    EXPECT_EQ(s.Messages().back(), s.dir / (yes ? "A.DBF Copied!" : "A.DBF Not Copied!")) << yes;
    EXPECT_EQ(s.dir.Read("B.DBF"), yes ? s.a : s.b) << yes;
  }
}

// Creating the target would empty the source: the same file under another spelling, or
// through a link, is refused before anything is asked or written.
TEST(Copy, OntoItselfIsRefused) {
  // Comparing path text would miss all four. A hard link cannot be resolved to the other name
  // either, so only the identity of the file itself, its device and inode, tells that source and
  // target are one.
  const char* spellings[] = {"./A.DBF", "/A.DBF", "HARD.DBF", "SOFT.DBF"};
  for (const char* spelling : spellings) {
    TwoTables s;
    // Both links are made anew in each round because every scenario has its own directory.
    fs::create_hard_link(s.dir / "A.DBF", s.dir / "HARD.DBF");
    fs::create_symlink(s.dir / "A.DBF", s.dir / "SOFT.DBF");
    ASSERT_FALSE(s.RunKeys(std::vector<int>{KeyF3} + Answer(s.dir / spelling))) << spelling;
    EXPECT_EQ(s.Messages().back(), s.dir / "A.DBF Not Copied!") << spelling;
    EXPECT_FALSE(s.ScreenShows("Copy Over?")) << spelling;
    EXPECT_EQ(s.dir.Read("A.DBF"), s.a) << spelling;
  }
}

// A disk that fills up part way: the existing target keeps its bytes and nothing is left
// behind under another name.
TEST(Copy, FailingPartWayLeavesTheTargetAsItWas) {
  TwoTables s;
  TableBuilder big;
  big.AddField("TEXT", 'C', 200);
  // Each record takes 201 bytes, a flag and 200 columns, so 60,000 of them make about 12 MB,
  // enough that the copy needs more than one write.
  for (int i = 0; i < 60'000; ++i) big.AddRecord({std::to_string(i)});
  s.dir.Write("A.DBF", big.Bytes());
  int writes = 0;
  s.files.SetFaultHook([&](platform::FileCall call, const std::string& path) {
    // The dot after B.DBF matches a longer name beside the target, the temporary file that
    // receives the copy, and not B.DBF itself. Its first write succeeds; the second and later ones
    // report a full disk.
    if (call == platform::FileCall::Write && path.find("B.DBF.") != std::string::npos)
      return ++writes > 1 ? ENOSPC : 0;
    return 0;
  });
  ASSERT_FALSE(
      s.RunKeys(std::vector<int>{KeyF3} + Answer(s.dir / "B.DBF") + std::vector<int>{KeyEnter}));
  // Proves that the failure came part way. With a single write the hook would never have returned
  // ENOSPC.
  EXPECT_GT(writes, 1);
  EXPECT_EQ(s.Messages().back(), s.dir / "A.DBF Not Copied!");
  EXPECT_EQ(s.dir.Read("B.DBF"), s.b);
  EXPECT_EQ(AllNames(s.dir), (std::vector<std::string>{"A.DBF", "B.DBF"}));
}

TEST(Copy, TargetThatCannotBeMadeIsNotCopied) {
  TwoTables s;
  // The directory "none" does not exist, and the copy must not create it, as the list of names
  // below confirms.
  ASSERT_FALSE(s.RunKeys(std::vector<int>{KeyF3} + Answer(s.dir / "none/COPY.DBF")));
  EXPECT_EQ(s.Messages().back(), s.dir / "A.DBF Not Copied!");
  EXPECT_EQ(AllNames(s.dir), (std::vector<std::string>{"A.DBF", "B.DBF"}));
}

// A path longer than the 64-column field would be cut: the operation would act on another
// name. It is refused with a message before the box opens.
TEST(NameBox, APathLongerThanTheFieldIsRefused) {
  for (int key : {KeyF2, KeyF3, KeyF6}) {
    Scenario s;
    // The 70 letters alone exceed the 64 columns, so the path is too long wherever the temporary
    // directory lies.
    const std::string deep = s.dir / std::string(70, 'd');
    fs::create_directory(deep);
    WriteFileBytes(deep + "/A.DBF", SmallTable());
    WriteFileBytes(deep + "/B.DBF", SmallTable());
    ASSERT_FALSE(s.Run(deep, {key})) << key;
    EXPECT_EQ(s.Messages(), (std::vector<std::string>{"Name Too Long: " + deep + "/A.DBF"})) << key;
    EXPECT_FALSE(s.ScreenShows("Rename To:") || s.ScreenShows("Copy To:") ||
                 s.ScreenShows("Copy From:"))
        << key;
    EXPECT_EQ(ReadFileBytes(deep + "/A.DBF"), SmallTable()) << key;
  }
}

// Clone header ---------------------------------------------------------------------------

// The source: two fields, header length 97 (32 + 2 x 32 + 1), records of 14 bytes.
TableBuilder CloneSourceTable() {
  TableBuilder b;
  b.AddField("CODE", 'C', 8);
  b.AddField("QTY", 'N', 5);
  // The source has one record on purpose: the clones below expect counts of 3 and 2, so a header
  // copied without a recount is noticed.
  b.AddRecord({"X", "1"});
  return b;
}

std::vector<int> CloneKeys(const std::string& source, bool prefix) {
  // The menu after the source name opens on Overlay, so Enter takes it; Prefix is one line down.
  return std::vector<int>{KeyF6} + Answer(source) +
         (prefix ? std::vector<int>{KeyDown, KeyEnter} : std::vector<int>{KeyEnter});
}

std::string Le32(uint32_t n) {
  // Lowest byte first, as a dBASE header stores numbers: 258 gives 02 01 00 00. The braces build
  // the string from four characters, so zero bytes are kept. The last byte needs no mask because
  // the shift leaves only 8 bits.
  return {static_cast<char>(n & 0xFF), static_cast<char>(n >> 8 & 0xFF),
          static_cast<char>(n >> 16 & 0xFF), static_cast<char>(n >> 24)};
}

// The source's first headerLength bytes with the record count the clone computes.
std::string ClonedHead(const TableBuilder& source, uint32_t count) {
  std::string head = source.Bytes().substr(0, static_cast<size_t>(source.headerLength()));
  // Bytes 4 to 7 of a dBASE header hold the record count. Nothing else is replaced, so the tests
  // also require the remaining bytes, the update date among them, to arrive as they are in the
  // source.
  return head.replace(4, 4, Le32(count));
}

// Overlay writes exactly the source's header length: the records of the table, which
// start there, keep every byte, record 1's deletion flag too.
TEST(CloneHeader, OverlayReplacesTheHeaderUpToItsLengthAndRecountsTheRecords) {
  struct Case {
    const char* what;
    TableBuilder source;
  };
  TableBuilder vfp = CloneSourceTable();
  // A Visual FoxPro header has 263 more bytes after the terminator of its field list. A clone that
  // stopped at the terminator would leave damaged bytes there.
  vfp.Version(0x30).Backlink(263);
  const Case cases[] = {{"dBASE source", CloneSourceTable()}, {"Visual FoxPro source", vfp}};
  for (const Case& c : cases) {
    TwoTables s;
    const std::string source = c.source.Bytes();
    s.dir.Write("SRC.DBF", source);
    const size_t h = static_cast<size_t>(c.source.headerLength());
    // a damaged header, then 3 records of 14 bytes, the first one deleted, and a stray byte
    const std::string records = "*" + std::string(13, 'r') + " " + std::string(13, 's') + " " +
                                std::string(13, 't') + "\x1A";
    // The filler makes any header byte that was not overwritten visible, and gives no usable old
    // count. The count must come from the size: 43 bytes follow the header, and 43 / 14 is 3 with
    // the stray byte left over.
    const std::string damaged = std::string(h, '\xEE') + records;
    s.dir.Write("A.DBF", damaged);
    // Esc passes the Structure screen's "No Matching Index" question
    ASSERT_FALSE(s.RunKeys(CloneKeys(s.dir / "SRC.DBF", false) + std::vector<int>{KeyEsc}))
        << c.what;
    const std::string after = s.dir.Read("A.DBF");
    // Stops the test on a wrong size, since the substr calls below would throw if the file had
    // become shorter than the header.
    ASSERT_EQ(after.size(), damaged.size()) << c.what;
    EXPECT_EQ(after.substr(0, h), ClonedHead(c.source, 3)) << c.what;
    EXPECT_EQ(after.substr(h), records) << c.what;
    EXPECT_EQ(s.dir.Read("SRC.DBF"), source) << c.what;
    // Overlay works without a backup; only Prefix makes the DBK file.
    EXPECT_FALSE(s.dir.Exists("A.DBK")) << c.what;
    // the Structure screen opens the table with its new header
    EXPECT_TRUE(s.ScreenShows("CODE")) << c.what;
  }
}

TEST(CloneHeader, PrefixPutsTheHeaderBeforeTheWholeFileAndKeepsTheBackup) {
  TwoTables s;
  const TableBuilder source = CloneSourceTable();
  s.dir.Write("SRC.DBF", source.Bytes());
  // The whole file counts as records here: 14 + 14 + 3 is 31 bytes, and 31 / 14 gives 2. The three
  // odd bytes are not counted but must still be kept.
  const std::string raw = std::string(14, 'a') + std::string(14, 'b') + "xyz";
  s.dir.Write("A.DBF", raw);
  ASSERT_FALSE(s.RunKeys(CloneKeys(s.dir / "SRC.DBF", true) + std::vector<int>{KeyEsc}));
  EXPECT_EQ(s.dir.Read("A.DBF"), ClonedHead(source, 2) + raw);
  EXPECT_EQ(s.dir.Read("A.DBK"), raw);
  EXPECT_EQ(AllNames(s.dir), (std::vector<std::string>{"A.DBF", "A.DBK", "B.DBF", "SRC.DBF"}));
  EXPECT_TRUE(s.ScreenShows("QTY"));
}

// A stop at any call of the file layer leaves the table's name holding a whole table,
// the old one or the new one, the backup whole or absent, and no temporary behind.
TEST(CloneHeader, PrefixFailingAtAnyCallKeepsAWholeTableUnderTheName) {
  const TableBuilder source = CloneSourceTable();
  const std::string raw = std::string(14, 'a') + std::string(14, 'b') + "xyz";
  const std::string cloned = ClonedHead(source, 2) + raw;
  dbf::CloneSource read;
  for (int failing = 1;; ++failing) {
    SCOPED_TRACE("call " + std::to_string(failing) + " fails");
    TempDir dir;
    dir.Write("SRC.DBF", source.Bytes());
    dir.Write("A.DBF", raw);
    platform::Files files;
    ASSERT_EQ(dbf::ReadCloneSource(files, dir / "SRC.DBF", read), dbf::CloneRead::Read);
    int calls = 0;
    files.SetFaultHook(
        [&](platform::FileCall, const std::string&) { return ++calls == failing ? EIO : 0; });
    const dbf::CloneWrite written = dbf::ClonePrefix(files, dir / "A.DBF", dir / "A.DBK", read);
    const std::string now = dir.Read("A.DBF");
    EXPECT_TRUE(now == raw || now == cloned) << now;
    if (dir.Exists("A.DBK")) {
      EXPECT_EQ(dir.Read("A.DBK"), raw);
    }
    const std::vector<std::string> names = AllNames(dir);
    EXPECT_EQ(names.size(), dir.Exists("A.DBK") ? 3u : 2u) << ::testing::PrintToString(names);
    if (calls < failing) {
      // no call failed: the clone is done
      EXPECT_EQ(written, dbf::CloneWrite::Written);
      EXPECT_EQ(now, cloned);
      break;
    }
    if (written != dbf::CloneWrite::Written) {
      EXPECT_EQ(now, raw);
    }
  }
}

TEST(CloneHeader, HeaderLengthBelow33GivesTheHeaderAndTheTerminator) {
  TwoTables s;
  TableBuilder source;
  // No fields, and a header length that leaves no room for the terminator after the 32 fixed
  // bytes.
  source.HeaderLength(32).RecordLength(10);
  s.dir.Write("SRC.DBF", source.Bytes());
  const std::string body(100, 'q');
  s.dir.Write("A.DBF", body);
  ASSERT_FALSE(s.RunKeys(CloneKeys(s.dir / "SRC.DBF", false)));
  // The count is (100 - 32) / 10 = 6. The carriage return and the zero take bytes 32 and 33, so
  // the old contents go on from byte 34 and the file stays 100 bytes long. The explicit length of
  // 2 keeps the zero in the string.
  std::string expected = source.Bytes().substr(0, 32).replace(4, 4, Le32((100 - 32) / 10)) +
                         std::string("\r\0", 2) + body.substr(34);
  EXPECT_EQ(s.dir.Read("A.DBF"), expected);
}

// Each failure gives its message, and no file changes.
TEST(CloneHeader, FailuresAreReportedAndChangeNothing) {
  struct Case {
    const char* what;
    std::string source;  // the bytes of SRC.DBF
    bool prefix;
    bool backupExists;
    bool diskFull;
    std::string message;  // after the directory and "/"
  };
  const std::string good = CloneSourceTable().Bytes();
  const Case cases[] = {
      {"source shorter than 32 bytes", good.substr(0, 20), false, false, false,
       "Read Error On Header: DIR/SRC.DBF"},
      {"source shorter than its header length", good.substr(0, 60), false, false, false,
       "Read Error On Fields: DIR/SRC.DBF"},
      {"backup name exists", good, true, true, false, "DIR/A.DBK Exists, Not Cloned!"},
      {"overlay onto a full disk", good, false, false, true, "Write Error On: DIR/A.DBF"},
      {"prefix onto a full disk", good, true, false, true, "Write Error On: DIR/A.DBF"},
  };
  for (const Case& c : cases) {
    TwoTables s;
    s.dir.Write("SRC.DBF", c.source);
    if (c.backupExists) s.dir.Write("A.DBK", "an earlier backup");
    if (c.diskFull)
      s.files.SetFaultHook([&](platform::FileCall call, const std::string& path) {
        // Spares the source, so the error falls on the target or on a file made for it, and the
        // message must still name A.DBF.
        return call == platform::FileCall::Write && path != s.dir / "SRC.DBF" ? ENOSPC : 0;
      });
    // Taken after the setup, so an earlier backup is part of it, while a new A.DBK or temporary
    // file left by a failed clone makes the later comparison fail.
    const std::vector<std::string> before = AllNames(s.dir);
    ASSERT_FALSE(s.RunKeys(CloneKeys(s.dir / "SRC.DBF", c.prefix))) << c.what;
    std::string message = c.message;
    // DIR stands in for the directory, which is known only once the scenario exists. Each message
    // must contain it exactly once, because only the first is replaced.
    message.replace(message.find("DIR"), 3, s.dir.path());
    EXPECT_EQ(s.Messages(), (std::vector<std::string>{message})) << c.what;
    // Twice the 18 ticks expected for a refused rename or delete.
    EXPECT_EQ(s.clock.shown()[0].ticks, 36) << c.what;
    EXPECT_EQ(s.dir.Read("A.DBF"), s.a) << c.what;
    EXPECT_EQ(s.dir.Read("SRC.DBF"), c.source) << c.what;
    EXPECT_EQ(AllNames(s.dir), before) << c.what;
    if (c.backupExists) {
      EXPECT_EQ(s.dir.Read("A.DBK"), "an earlier backup");
    }
  }
}

TEST(CloneHeader, AMissingSourceReturnsToTheListSilently) {
  TwoTables s;
  ASSERT_FALSE(s.RunKeys(std::vector<int>{KeyF6} + Answer(s.dir / "NONE.DBF")));
  EXPECT_TRUE(s.Messages().empty());
  // The question about Overlay or Prefix must not come up when there is no source to read.
  EXPECT_FALSE(s.ScreenShows("Overlay"));
  EXPECT_EQ(s.dir.Read("A.DBF"), s.a);
}

// External programs ----------------------------------------------------------------------

// Names that a shell would split, quote or run: each reaches the program as one argument.
TEST(ExternalEditor, TheTablesPathIsOneArgumentWhateverItHolds) {
  const char* names[] = {"two words.DBF", "quo'te\".DBF", "$(touch x).DBF", "semi;colon.DBF"};
  for (const char* name : names) {
    Scenario s;
    s.dir.Write(name, SmallTable());
    s.dir.Write("~.DBF", SmallTable());  // sorts after every name above
    // F7 starts the editor on the table under the bar, here twice with a move between, and F8
    // starts it on the directory.
    ASSERT_FALSE(s.Run(s.dir.path(), {KeyF7, KeyDown, KeyF7, KeyF8})) << name;
    // Must stop the test on a wrong count, because the lines below index the three entries.
    ASSERT_EQ(s.processes.runs.size(), 3u) << name;
    EXPECT_EQ(s.processes.runs[0], (std::vector<std::string>{"ZEPHO", s.dir / name})) << name;
    EXPECT_EQ(s.processes.runs[1], (std::vector<std::string>{"ZEPHO", s.dir / "~.DBF"})) << name;
    EXPECT_EQ(s.processes.runs[2], (std::vector<std::string>{"ZEPHO", s.dir.path() + "/"})) << name;
  }
}

TEST(ExternalEditor, ARelativeNameLikeAnOptionGetsDotSlash) {
  Scenario s;
  // The hyphen sorts before B, so this table is under the bar when F7 arrives.
  s.dir.Write("-rf.DBF", SmallTable());
  s.dir.Write("B.DBF", SmallTable());
  s.processes.environment["TABULON_ZEPHO"] = "myeditor";
  const fs::path previous = fs::current_path();
  fs::current_path(s.dir.path());
  // An empty directory makes the names relative to the working directory. The result is kept and
  // checked only after that directory is restored: a failing ASSERT returns at once and would
  // leave later tests in a temporary directory.
  const bool ended = s.Run("", {KeyF7, KeyF8});
  fs::current_path(previous);
  ASSERT_FALSE(ended);
  ASSERT_EQ(s.processes.runs.size(), 2u);
  // A bare -rf.DBF would look like options to the editor; with ./ in front it can only be a path.
  EXPECT_EQ(s.processes.runs[0], (std::vector<std::string>{"myeditor", "./-rf.DBF"}));
  EXPECT_EQ(s.processes.runs[1], (std::vector<std::string>{"myeditor", "."}));
}

TEST(ExternalEditor, AMissingEditorIsNamedAndTheListComesBack) {
  TwoTables s;
  s.processes.found = false;
  ASSERT_FALSE(s.RunKeys({KeyF7}));
  EXPECT_EQ(s.Messages(), (std::vector<std::string>{"Cannot Start: ZEPHO"}));
  EXPECT_TRUE(s.ScreenShows("2 DBFs, "));
}

TEST(CommandInterpreter, RunsTheShellAndShowsTheListFromMemory) {
  TwoTables s;
  s.processes.environment["SHELL"] = "/bin/bash";
  s.console.betweenKeys = [&](int wait) {
    // what the user does in the shell: a table appears that the list does not show
    if (wait == 1) s.dir.Write("NEW.DBF", SmallTable());
  };
  ASSERT_FALSE(s.RunKeys({KeyF9}));
  EXPECT_EQ(s.processes.runs, (std::vector<std::vector<std::string>>{{"<shell>"}}));
  // NEW.DBF is on disk by now, so its absence shows that the list was not read again after the
  // shell ended.
  EXPECT_EQ(s.session.fileNames, (std::vector<std::string>{"A.DBF", "B.DBF"}));
  EXPECT_TRUE(s.Messages().empty());
}

// The real child programs, with a script for the editor that writes down its arguments.
struct RealPrograms : TwoTables {
  RealPrograms() {
    editor = dir / "editor.sh";
    WriteFileBytes(editor, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$0.out\"\n");
    // The file needs its execute permission before it can be started as a program.
    fs::permissions(editor, fs::perms::owner_all);
  }
  void Environment(const char* name, const std::string& value) {
    // The old value has to be saved before setenv replaces it.
    saved.emplace_back(name, std::getenv(name) ? std::getenv(name) : "");
    ::setenv(name, value.c_str(), 1);
  }
  ~RealPrograms() {
    // The environment belongs to the whole test process. Restoring it in the destructor works even
    // when an ASSERT leaves the test early.
    for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
  }
  shell::Next RunOn(const std::string& name) {
    // A separate session on the real process launcher; the scenario's screen, files and printer
    // are shared, so its message checks still apply.
    shell::Session real(ui, files, system, printer);
    return shell::RunTableEditor(real, name);
  }
  platform::SystemProcesses system;
  std::string editor;
  std::vector<std::pair<std::string, std::string>> saved;
};

TEST(CommandInterpreter, RealProgramsGetTheNameAsOneArgument) {
  RealPrograms s;
  s.Environment("TABULON_ZEPHO", s.editor);
  const std::string name = s.dir / "a b'c\"$(touch pwned);d.DBF";
  WriteFileBytes(name, SmallTable());
  s.RunOn(name);
  EXPECT_EQ(ReadFileBytes(s.editor + ".out"), "1\n" + name + "\n");
  EXPECT_FALSE(s.dir.Exists("pwned"));
  EXPECT_TRUE(s.Messages().empty());
}

// Only a program that could not be started is reported; how it ended is its own affair,
// exit status 127 included.
TEST(CommandInterpreter, AShellThatEndsAtOnceOrIsMissingLetsTheProgramGoOn) {
  struct Case {
    const char* shell;
    const char* script;  // written as the shell's file when given
    bool started;
  };
  const Case cases[] = {{"/bin/true", nullptr, true},
                        {"/bin/false", nullptr, true},
                        {"/nonexistent/shell", nullptr, false},
                        {"ends127.sh", "#!/bin/sh\nexit 127\n", true},
                        {"nointerpreter.sh", "#!/nonexistent/interpreter\n", false}};
  for (const Case& c : cases) {
    RealPrograms s;
    std::string shell = c.shell;
    if (c.script) {
      shell = s.dir / c.shell;
      WriteFileBytes(shell, c.script);
      fs::permissions(shell, fs::perms::owner_all);
    }
    s.Environment("SHELL", shell);
    shell::Session real(s.ui, s.files, s.system, s.printer);
    const shell::Next next = shell::RunCommandInterpreter(real);
    EXPECT_EQ(next.step, shell::Next::Step::FileList) << c.shell;
    EXPECT_EQ(s.Messages(), c.started ? std::vector<std::string>{}
                                      : std::vector<std::string>{"Cannot Start: " + shell})
        << c.shell;
  }
}

}  // namespace
}  // namespace tabulon::testing
