// The index dialogs of the Structure screen: the header viewer, the matching index search
// of its load, and Ins's search of the directory.
#include "structure/index_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>

#include "dbf/format.h"
#include "index/index_fixtures.h"
#include "platform/headless.h"
#include "platform/key_codes.h"
#include "support/real_world.h"
#include "support/scenario.h"
#include "support/screen_text.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"
#include "ui/ui.h"

namespace tabulon::structure {
namespace {

using testing::Bytes;
using testing::CdxBytes;
using testing::CdxTagSpec;
using testing::CompactBytes;
using testing::Keys;
using testing::NdxBytes;
using testing::NtxBytes;
using testing::TableBuilder;
using testing::operator+;

// The headless console, the fake clock and the real file layer over a temporary directory.
struct Viewer {
  testing::TempDir dir;
  platform::HeadlessConsole console;
  platform::FakeClock clock;
  platform::Files files;
  // Members are built in the order they are declared, so console and clock exist before ui
  // receives them.
  ui::Ui ui{console, clock};

  // Returns the full path, so a file written through one Viewer can be read through another.
  std::string Write(const std::string& name, const Bytes& bytes) {
    dir.Write(name, bytes);
    return dir / name;
  }
  std::string Read(const std::string& path, bool show) {
    return ReadIndexHeader(ui, files, path, show);
  }
  // Shows the header and returns the screen as it stood while the box waited for a key.
  std::string ScreenWhileShown(const std::string& path) {
    // No key is scripted, so the box's first wait throws and the catch block reads the grid while
    // the box still stands. An empty string means that ShowIndexHeader came back without waiting
    // for a key.
    try {
      ShowIndexHeader(ui, files, path);
    } catch (const platform::KeyScriptExhausted&) {
      return testing::ScreenText(console.grid());
    }
    return "";
  }
  // The header's box, wherever the length of its title puts it.
  std::vector<std::string> HeaderBox(int top, int bottom) const {
    return testing::TrimmedLeft(testing::TrimmedRows(console.grid(), top, bottom));
  }
  // The row's character bytes, one per column, trailing blanks removed.
  std::string Row(int row) const {
    return testing::TrimRight(testing::CellBytes(console.grid(), row, 1, platform::GridColumns));
  }
};

// A real compound index read as the Structure screen reads it: its key and no message.
TEST(ReadIndexHeader, RealCompoundIndexGivesItsKey) {
  TABULON_SKIP_WITHOUT_REAL_WORLD();
  Viewer v;
  // The keys of both tags come back as one string joined by '+', in small letters and not raised
  // to capitals.
  EXPECT_EQ(v.Read(testing::RealWorldDir() + "foxprodb/calls.CDX", false), "call_id+contact_id");
  EXPECT_EQ(v.clock.Texts(), std::vector<std::string>{});
}

TEST(ReadIndexHeader, FailuresGiveTheirMessageAndNoKey) {
  Viewer v;
  std::string ntx = v.Write("ORDERS.NTX", NtxBytes({}));
  // Each zero-filled file opens but is too short for the header of its kind, so the message is the
  // read error and not the open error.
  std::string shortNdx = v.Write("SHORT.NDX", Bytes(511, 0));
  std::string shortNtx = v.Write("SHORT.NTX", Bytes(278, 0));
  std::string shortIdx = v.Write("SHORT.IDX", Bytes(1022, 0));
  std::string shortCdx = v.Write("SHORT.CDX", Bytes(1022, 0));
  // A directory with an index's name exists and still can't be opened as a file, so it gives the
  // same message as a missing one.
  std::filesystem::create_directory(v.dir / "FOLDER.NTX");
  struct Case {
    std::string name;
    std::string message;
  } cases[] = {
      {v.dir / "GONE.NTX", "Open Error On: " + (v.dir / "GONE.NTX")},
      {v.dir / "FOLDER.NTX", "Open Error On: " + (v.dir / "FOLDER.NTX")},
      {shortNtx, "Read Error On : " + shortNtx},
      {shortNdx, "Read Error On : " + shortNdx},
      {shortIdx, "Read Error On : " + shortIdx},
      {shortCdx, "Read Error On : " + shortCdx},
  };
  for (const Case& c : cases) {
    // A fresh Viewer for each case keeps the messages and row 25 of one case out of the next. The
    // files stay in v's directory and are reached by their full paths.
    Viewer w;
    EXPECT_EQ(w.Read(c.name, true), "") << c.name;
    EXPECT_EQ(w.clock.Texts(), std::vector<std::string>{c.message});
    // With show set, the name stands in row 25 even though the header could not be read.
    EXPECT_EQ(w.Row(25), c.name);
  }
  int failedCalls = 0;
  // The hook returns 0 to let a call through and an errno value to fail it. Here the open succeeds
  // and each read fails, and the count shows that the first failed read is not tried again.
  v.files.SetFaultHook([&](platform::FileCall call, const std::string&) {
    if (call != platform::FileCall::Read) return 0;
    ++failedCalls;
    return EIO;
  });
  EXPECT_EQ(v.Read(ntx, true), "");
  EXPECT_EQ(failedCalls, 1);
  EXPECT_EQ(v.clock.Texts(), std::vector<std::string>{"Read Error On : " + ntx});
}

TEST(ReadIndexHeader, NameOfNoKindIsNotOpened) {
  Viewer v;
  // The content is that of a good NTX index, so the name's extension alone must turn the file
  // away.
  std::string mdx = v.Write("ORDERS.MDX", NtxBytes({}));
  bool touched = false;
  // This hook only takes note and lets every call through. It is set after the file is written, so
  // what it records comes from the read under test.
  v.files.SetFaultHook([&](platform::FileCall, const std::string&) {
    touched = true;
    return 0;
  });
  EXPECT_EQ(v.Read(mdx, true), "");
  EXPECT_FALSE(touched);
  EXPECT_TRUE(v.clock.Texts().empty());
  EXPECT_EQ(v.Row(25), mdx);
  EXPECT_EQ(v.console.idleWaits(), 0);  // no box waited for a key
}

TEST(ReadIndexHeader, CompoundIndexWithDamagedDirectory) {
  std::vector<CdxTagSpec> specs = {{"A", "FA"}, {"B", "FB"}, {"C", "FC"}};
  testing::CdxImage image = CdxBytes(specs, 2);
  // The damage goes into the first leaf of the tag directory. In the viewer below FA and FB still
  // come through and FC does not.
  testing::PutLe32(image.bytes, image.leafOffsets[0] + 8, 0x00FFFFFF);
  Viewer v;
  std::string cdx = v.Write("BROKEN.CDX", image.bytes);
  // Two tags are still readable, yet no partial key is returned: a caller gets the whole key or an
  // empty string with the message.
  EXPECT_EQ(v.Read(cdx, false), "");
  EXPECT_EQ(v.clock.Texts(), std::vector<std::string>{TagDirectoryErrorText + cdx});

  // The viewer still shows the header and the tags read before the damage.
  v.ui.screen().PlaceCursor(5, 10);
  v.ScreenWhileShown(cdx);
  EXPECT_EQ(
      v.HeaderBox(4, 12),
      testing::TitledBox(cdx,
                         {"Root Page: 1024", "Free Page: 0", "Key Length: 10", " Compact Compound",
                          "Ascending", "Key: FA: Compact Compound", "Key: FB: Compact Compound"},
                         v.clock.TimeOfDay()));

  // A read the file refuses within its length is a read error, not damage.
  Viewer w;
  cdx = w.Write("WHOLE.CDX", CdxBytes(specs).bytes);
  // The first read passes and the second fails. The && stops early for other calls, so only reads
  // are counted.
  int reads = 0;
  w.files.SetFaultHook([&](platform::FileCall call, const std::string&) {
    return call == platform::FileCall::Read && ++reads == 2 ? EIO : 0;
  });
  EXPECT_EQ(w.Read(cdx, false), "");
  EXPECT_EQ(w.clock.Texts(), std::vector<std::string>{"Read Error On : " + cdx});
}

TEST(IndexHeaderViewer, ShowsOneLinePerValueTitledWithTheName) {
  Viewer v;
  // forLength is 9 although PRICE>0 has 7 characters: the "For Expr Length" line shows the number
  // stored in the header, not a measured length.
  std::string idx = v.Write("PRICES.IDX", CompactBytes({.freeList = 0,
                                                        .options = 0x28,
                                                        .forLength = 9,
                                                        .expression = "STR(PRICE,10,2)",
                                                        .forExpression = "PRICE>0"}));
  v.ui.screen().PlaceCursor(5, 10);
  v.ScreenWhileShown(idx);
  // a key with commas in it splits into lines, as every menu's items do
  EXPECT_EQ(v.HeaderBox(4, 14),
            testing::TitledBox(
                idx,
                {"Root Page: 1536", "Free Page: 0", "Key Length: 10", " For Clause Compact",
                 "Ascending", "For Expr Length: 9", "Key: STR(PRICE", "10", "2)"},
                v.clock.TimeOfDay()));
  // the box stands from the cursor's column
  EXPECT_EQ(static_cast<uint8_t>(v.console.grid().Char(4, 9)), ui::BoxTopLeft);
  // Row 14 is the top row 4, plus nine lines, plus one; the two extra lines come from the commas
  // in the key.
  EXPECT_EQ(static_cast<uint8_t>(v.console.grid().Char(14, 9)), ui::BoxBottomLeft);
  EXPECT_EQ(v.Row(25), idx);
}

TEST(IndexHeaderViewer, PickingALineShowsTheNameEscDoesNot) {
  Viewer v;
  std::string ntx = v.Write("ORDERS.NTX", NtxBytes({}));
  // One script feeds all three calls in turn: Down and Enter pick the second line, Esc leaves the
  // next box, K picks a line in the last. A call that took one key too many or too few would upset
  // the calls after it.
  v.console.AddKeys({KeyDown, KeyEnter, KeyEsc, 'K'});
  ShowIndexHeader(v.ui, v.files, ntx);
  EXPECT_EQ(v.ui.menuIndex, 2);
  ShowIndexHeader(v.ui, v.files, ntx);
  // Esc sets the index back to 0, so the 2 of the first call does not linger.
  EXPECT_EQ(v.ui.menuIndex, 0);
  ShowIndexHeader(v.ui, v.files, ntx);  // the hot letter of the first line, Key Length
  EXPECT_EQ(v.ui.menuIndex, 1);
  EXPECT_EQ(v.clock.Texts(), (std::vector<std::string>{ntx, ntx}));
  // Each of the three calls has closed its own window, whichever way it was left.
  EXPECT_EQ(v.ui.screen().windowDepth(), 0);
}

TEST(IndexHeaderViewer, DeletedFileGivesOpenErrorAndNoBox) {
  Viewer v;
  std::string ntx = v.Write("ORDERS.NTX", NtxBytes({}));
  std::filesystem::remove(ntx);
  ShowIndexHeader(v.ui, v.files, ntx);  // no key is scripted: a box would throw
  EXPECT_EQ(v.clock.Texts(), std::vector<std::string>{"Open Error On: " + ntx});
}

// A table loaded as the Structure screen loads it, in a temporary directory, with the
// Structure list's slots and a headless session to run the searches in.
class MatchingIndex : public ::testing::Test, public testing::Headless {
 protected:
  void Load(const std::string& name, const TableBuilder& builder) {
    dir.Write(name, builder.Bytes());
    LoadWritten(name);
  }
  // Loads the table already written into the directory as name.
  void LoadWritten(const std::string& name) {
    // The directory keeps its trailing slash, because Lines() cuts the bare table name out of
    // selectedFile by the length of this string.
    session.dbfPath = dir.path() + "/";
    session.selectedFile = session.dbfPath + name;
    auto file = files.Open(session.selectedFile, platform::OpenMode::Read);
    ASSERT_TRUE(file);
    ASSERT_EQ(dbf::ReadTableHead(*file, session.table), dbf::HeadResult::Ok);
    dbf::ComputeLayout(session.table);
    n = session.table.fieldCount();
    // The fields take slots 0 to n-1, slot n holds the title, and ten slots for index files
    // follow. ORDERS.DBF with 3 fields gives 14 slots: the title in slot 3, the files in 4 to 13.
    list.assign(static_cast<size_t>(n + 11), "");
    list[static_cast<size_t>(n)] = "Matching Index:";
  }
  void LoadOrders() {
    Load("ORDERS.DBF", TableBuilder()
                           .AddField("ORDNO", 'C', 6)
                           .AddField("CUSTNO", 'C', 6)
                           .AddField("NAME", 'C', 20));
  }
  void Ntx(const std::string& name, const std::string& key) {
    dir.Write(name, NtxBytes({.keyField = key}));
  }
  // Runs the search with the keys; false when it waited for a key after them.
  bool Find(const std::vector<int>& keys = {}) {
    console.AddKeys(keys);
    try {
      // The last argument allows the "No Matching Index" question. A start record above 0
      // suppresses it, which lets a test find nothing and still return true.
      FindMatchingIndexes(Lines(), list, n, session.startRecord <= 0);
      return true;
    } catch (const platform::KeyScriptExhausted& waiting) {
      screen = waiting.what();
      return false;
    }
  }
  // The type needs its namespace here, because inside this class the plain name means the member
  // function below. The table name is worked out again on each call, so a test may change session
  // beforehand.
  structure::IndexLines Lines() {
    tableName = session.selectedFile.substr(session.dbfPath.size());
    return {.ui = ui,
            .files = files,
            .table = session.table,
            .directory = session.dbfPath,
            .tableName = tableName};
  }
  std::vector<std::string> IndexLines() const {
    std::vector<std::string> lines;
    // Starts after the title slot and skips empty slots, so the result shows the order of the
    // files but not gaps between them.
    for (size_t i = static_cast<size_t>(n) + 1; i < list.size(); ++i) {
      if (!list[i].empty()) lines.push_back(list[i]);
    }
    return lines;
  }
  // The names come in the order of the table's fields, not of the key: custno+ordno gives ORDNO,
  // CUSTNO.
  std::vector<std::string> KeyFields() const {
    std::vector<std::string> names;
    for (int i = 1; i <= n; ++i) {
      if (session.table.field(i).keyField()) names.push_back(dbf::FieldName(session.table, i));
    }
    return names;
  }

  // what the Structure screen holds for the search: the directory, the table and the
  // start record that suppresses the question (in place of the headless session)
  struct {
    std::string dbfPath;
    std::string selectedFile;
    dbf::Table table;
    int64_t startRecord = 0;
  } session;
  std::vector<std::string> list;
  int n = 0;
  std::string screen;
  std::string tableName;
};

TEST_F(MatchingIndex, IndexesNamedLikeTheTableAreListedSortedAndTheirFieldsMarked) {
  LoadOrders();
  dir.Write("ORDERS2.NDX", NdxBytes({.key = "custno+ordno"}));  // keys compare in capitals
  Ntx("ORDERS.NTX", "ORDNO");
  Ntx("ORDERS3.NTX", "ZIP");                                 // names a field the table lacks
  dir.Write("ORDERS.MDX", NtxBytes({.keyField = "ORDNO"}));  // of no kind: empty key
  ASSERT_TRUE(Find());
  EXPECT_EQ(IndexLines(), (std::vector<std::string>{">ORDERS.NTX", ">ORDERS2.NDX"}));
  EXPECT_EQ(KeyFields(), (std::vector<std::string>{"ORDNO", "CUSTNO"}));
  EXPECT_EQ(list[static_cast<size_t>(n)], "Matching Index:");
  EXPECT_EQ(list.size(), static_cast<size_t>(n + 11));
}

TEST_F(MatchingIndex, KeyMarksEveryFieldWhoseNameItContains) {
  Load("STAFF.DBF", TableBuilder().AddField("NAME", 'C', 10).AddField("LASTNAME", 'C', 10));
  // NAME is a part of LASTNAME, and a name counts wherever it occurs in the key, so both fields
  // are marked.
  Ntx("STAFF.NTX", "UPPER(LASTNAME)");
  ASSERT_TRUE(Find());
  EXPECT_EQ(KeyFields(), (std::vector<std::string>{"NAME", "LASTNAME"}));
}

TEST_F(MatchingIndex, ShorterNamesAreTriedUntilOneFindsFiles) {
  LoadOrders();
  Ntx("ORD.NTX", "ORDNO");
  Ntx("OR.NTX", "CUSTNO");  // ORD* finds files first, so OR* is never tried
  ASSERT_TRUE(Find());
  EXPECT_EQ(IndexLines(), std::vector<std::string>{">ORD.NTX"});
  EXPECT_EQ(KeyFields(), std::vector<std::string>{"ORDNO"});
}

TEST_F(MatchingIndex, OnlyTheFirstTenFilesFoundAreConsidered) {
  LoadOrders();
  for (int i = 0; i < 12; ++i) Ntx("ORDERS" + std::to_string(10 + i) + ".NTX", "ORDNO");
  std::vector<std::string> found;
  // The order of a directory is up to the file system, so the test lists it with the search's own
  // pattern to learn which ten files come first.
  auto listed = files.List(dir.path(), "ORDERS*.??X");
  ASSERT_TRUE(listed);
  for (const auto& entry : *listed) found.push_back(entry.name);
  ASSERT_TRUE(Find());
  std::vector<std::string> expected;
  for (size_t i = 0; i < 10; ++i) expected.push_back(">" + found[i]);
  // The cut to ten comes before the sort. The files listed are the first ten of the directory, not
  // the first ten by name.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(IndexLines(), expected);
}

TEST_F(MatchingIndex, BareIndexPatternIsNeverTriedAndDottedDirectoriesDoNotCount) {
  std::filesystem::create_directory(dir / "old.data");
  TableBuilder builder = TableBuilder().AddField("ORDNO", 'C', 6);
  dir.Write("old.data/orders.dbf", builder.Bytes());
  dir.Write("old.data/orders.ntx", NtxBytes({.keyField = "ordno"}));
  dir.Write("old.data/X.NTX", NtxBytes({.keyField = "ORDNO"}));
  // The table's name must be shortened at its own dot. A cut at the first dot of the whole path
  // would fall inside old.data.
  session.dbfPath = dir / "old.data/";
  session.selectedFile = session.dbfPath + "orders.dbf";
  auto file = files.Open(session.selectedFile, platform::OpenMode::Read);
  ASSERT_TRUE(file);
  ASSERT_EQ(dbf::ReadTableHead(*file, session.table), dbf::HeadResult::Ok);
  // One field, so 1 + 11 = 12 slots; the title slot is left blank, as this test looks only at the
  // files after it.
  n = 1;
  list.assign(12, "");
  session.startRecord = 5;  // no question when nothing is found
  ASSERT_TRUE(Find());
  EXPECT_EQ(IndexLines(), std::vector<std::string>{">orders.ntx"});

  std::filesystem::remove(dir / "old.data/orders.ntx");
  list.assign(12, "");
  ASSERT_TRUE(Find());
  EXPECT_EQ(IndexLines(), std::vector<std::string>{});  // X.NTX only matches "*.??X"
}

TEST_F(MatchingIndex, NothingFoundAsksAndNoneOrEscDoNothing) {
  LoadOrders();
  // ORDERS.NTX has the right name but a key the table lacks, and CUST.NTX has a fitting key but
  // the wrong name. Neither counts as a match, so the question is asked.
  Ntx("ORDERS.NTX", "ZIP");
  Ntx("CUST.NTX", "CUSTNO");
  // No key is given, so the search stops at the open question and its box can be read from the
  // screen.
  EXPECT_FALSE(Find());
  const std::string at(29, ' ');
  EXPECT_EQ(Rows(1, 5),
            (std::vector<std::string>{at + "╓No Matching Index╖", at + "║Search           ║",
                                      at + "║Specify          ║", at + "║None             ║",
                                      at + "╙─────────" + clock.TimeOfDay() + "╜"}))
      << screen;
  for (std::vector<int> keys : {std::vector<int>{'N'}, std::vector<int>{KeyEsc}}) {
    list.assign(static_cast<size_t>(n + 11), "");
    ASSERT_TRUE(Find(keys));
    EXPECT_EQ(IndexLines(), std::vector<std::string>{});
  }
  EXPECT_EQ(KeyFields(), std::vector<std::string>{});
}

TEST_F(MatchingIndex, SearchListsTheDirectorysIndexesThatUseThisTable) {
  LoadOrders();
  Ntx("CUST.NTX", "CUSTNO");
  // ORDNO is a field of this table but INVNO is not, and one unknown name is enough to leave the
  // index out. UPPER in the next key is a function and does no such harm.
  dir.Write("INVOICE.NDX", NdxBytes({.key = "INVNO+ORDNO"}));  // another table's
  Ntx("BYNAME.NTX", "UPPER(NAME)+ORDNO");
  // A name is padded to 12 characters but never cut: CUST.NTX gets four blanks, while this one of
  // 20 stays whole.
  Ntx("A_VERY_LONG_NAME.NTX", "NAME");
  ASSERT_TRUE(Find({'S'}));
  std::vector<std::string> lines = IndexLines();
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines,
            (std::vector<std::string>{">A_VERY_LONG_NAME.NTX", ">BYNAME.NTX  ", ">CUST.NTX    "}));
  // Unlike the search by name at load, this one lists files without marking their key fields.
  EXPECT_EQ(KeyFields(), std::vector<std::string>{});
}

TEST_F(MatchingIndex, SpecifyListsAnExistingFileWholeWithoutReadingIt) {
  LoadOrders();
  Ntx("ZIPS.NTX", "ZIP");  // another table's index
  bool opened = false;
  // Only an open of this one file is noted, so other file calls made by the search don't disturb
  // the check.
  files.SetFaultHook([&](platform::FileCall call, const std::string& path) {
    if (call == platform::FileCall::Open && path.ends_with("ZIPS.NTX")) opened = true;
    return 0;
  });
  EXPECT_FALSE(Find({KeyDown, KeyEnter}));  // "Specify": both items' hot letter is S
  const std::string at(34, ' ');
  EXPECT_EQ(Rows(10, 12), (std::vector<std::string>{at + "╓Index?──────╖", at + "║            ║",
                                                    at + "╙────────────╜"}))
      << screen;
  // Home before Enter: the name is the whole text, not the part left of the cursor.
  ASSERT_TRUE(Find(std::vector<int>{KeyDown, KeyEnter} + Keys("ZIPS.NTX") +
                   std::vector<int>{KeyHome, KeyEnter}));
  // The line has no padding, unlike those the directory search writes.
  EXPECT_EQ(IndexLines(), std::vector<std::string>{">ZIPS.NTX"});
  EXPECT_EQ(KeyFields(), std::vector<std::string>{});
  EXPECT_FALSE(opened);
}

TEST_F(MatchingIndex, SpecifiedNameThatDoesNotExistIsIgnored) {
  LoadOrders();
  // This file exists, so in the second case below Esc alone keeps it off the list.
  Ntx("OTHER.NTX", "ZIP");
  // The three answers are a name with no file, a good name left with Esc, and an empty text. Each
  // is dropped without a message.
  for (const std::vector<int>& keys :
       {Keys("NOSUCH.NTX") + std::vector<int>{KeyEnter},
        Keys("OTHER.NTX") + std::vector<int>{KeyEsc}, std::vector<int>{KeyEnter}}) {
    list.assign(static_cast<size_t>(n + 11), "");
    ASSERT_TRUE(Find(std::vector<int>{KeyDown, KeyEnter} + keys));
    EXPECT_EQ(IndexLines(), std::vector<std::string>{});
    EXPECT_TRUE(clock.Texts().empty());
  }
}

TEST_F(MatchingIndex, LowerCaseFieldNamesNeverMatch) {
  Load("LOWER.DBF", TableBuilder().AddField("ordno", 'C', 6));
  // The bytes of key and field name are equal, but the key is raised to capitals before the
  // comparison and the field name is not, so ORDNO is compared with ordno.
  Ntx("LOWER.NTX", "ordno");
  session.startRecord = 1;
  ASSERT_TRUE(Find());
  EXPECT_EQ(IndexLines(), std::vector<std::string>{});
}

TEST_F(MatchingIndex, IndexSearchRewritesLinesFromTheGivenOneUpToTheLastSlot) {
  LoadOrders();
  // Twelve files fit the table, more than the eight places left from the starting line on; ZIP.NTX
  // must not take one of them.
  for (int i = 0; i < 12; ++i) Ntx("I" + std::to_string(10 + i) + ".NTX", "ORDNO");
  Ntx("ZIP.NTX", "ZIP");
  list[static_cast<size_t>(n + 10)] = "kept";
  const int line = n + 3;
  list[static_cast<size_t>(n + 1)] = ">FIRST.NTX";
  IndexSearch(Lines(), list, line);
  // The notice at the start is the only message: the four files that find no place are passed over
  // silently.
  EXPECT_EQ(clock.shown().size(), 1u);
  EXPECT_EQ(clock.shown()[0].text, "Index Search");
  EXPECT_EQ(clock.shown()[0].ticks, 18);
  EXPECT_EQ(list[static_cast<size_t>(n + 1)], ">FIRST.NTX");
  std::set<std::string> written;
  for (int slot = line; slot < n + 11; ++slot) {
    const std::string& text = list[static_cast<size_t>(slot - 1)];
    // The '>' and a name padded to 12 characters make 13.
    EXPECT_EQ(text.size(), 13u) << text;
    EXPECT_EQ(text.substr(0, 2), ">I") << text;
    written.insert(text);
  }
  EXPECT_EQ(written.size(), 8u);
  EXPECT_EQ(list[static_cast<size_t>(n + 10)], "kept");
  EXPECT_EQ(KeyFields(), std::vector<std::string>{});
}

TEST_F(MatchingIndex, UnreadableIndexIsReportedAndNotListed) {
  LoadOrders();
  dir.Write("ORDERS.NTX", std::string(100, 'x'));
  // The only file is dropped as unreadable, so nothing is found; the start record keeps the
  // question from waiting for a key.
  session.startRecord = 1;
  ASSERT_TRUE(Find());
  EXPECT_EQ(IndexLines(), std::vector<std::string>{});
  // Exactly one message: the file is not read a second time under shorter patterns such as ORDER*,
  // which it would also match.
  EXPECT_EQ(clock.Texts(), std::vector<std::string>{"Read Error On : " + (dir / "ORDERS.NTX")});
}

// The real compound indexes beside their tables: calls.CDX keys on CALL_ID and CONTACT_ID.
TEST_F(MatchingIndex, RealCompoundIndexOfItsTable) {
  TABULON_SKIP_WITHOUT_REAL_WORLD();
  const std::string folder = testing::RealWorldDir() + "foxprodb/";
  // All three indexes lie beside the table, but only calls.CDX begins with its name, so the other
  // two must not be listed.
  for (const char* name : {"calls.CDX", "types.CDX", "contacts.CDX"}) {
    dir.Write(name, testing::ReadFileBytes(folder + name));
  }
  std::string table = testing::ReadFileBytes(folder + "calls.dbf");
  dir.Write("calls.dbf", table);
  // A failed ASSERT inside the helper leaves only the helper. This wrapper ends the test as well,
  // so the search never runs on a table that was not loaded.
  ASSERT_NO_FATAL_FAILURE(LoadWritten("calls.dbf"));
  ASSERT_TRUE(Find());
  EXPECT_EQ(IndexLines(), std::vector<std::string>{">calls.CDX"});
  EXPECT_EQ(KeyFields(), (std::vector<std::string>{"CALL_ID", "CONTACT_ID"}));
}

}  // namespace
}  // namespace tabulon::structure
