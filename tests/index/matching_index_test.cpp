/*
 * Checks how a table's index files are found and listed beside its fields. The search first tries
 * files named like the table, keeps those whose key is made of the table's fields, and marks the
 * fields the key contains. When nothing is left it may ask whether to search the directory, take a
 * typed name or give up. The fixture loads a table, which also sets up the list of slots, so
 * loading comes before Find; results are read back from the list and from the marks on the table.
 */
#include "index/matching_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "dbf/format.h"
#include "index/index_fixtures.h"
#include "index/index_header.h"
#include "index/index_screen.h"
#include "platform/headless.h"
#include "platform/key_codes.h"
#include "support/real_world.h"
#include "support/scenario.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"

namespace tabulon::index {
namespace {

using testing::Keys;
using testing::NdxBytes;
using testing::NtxBytes;
using testing::TableBuilder;
using testing::operator+;

// The name goes into bytes 0 to 10, cut at 11 characters, as in a DBF field descriptor; byte 11 is
// the type and byte 16 the length.
dbf::Table TableOf(const std::vector<std::string>& names) {
  dbf::Table table;
  for (const std::string& name : names) {
    dbf::FieldDescriptor field;
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 11), field.bytes.begin());
    field.bytes[11] = 'C';
    field.bytes[16] = 10;
    table.fields.push_back(field);
  }
  return table;
}

// The key is split at +, and each term is cut to what follows its last ( and then to what precedes
// the first ). UPPER(TRIM(NAME)) leaves NAME)) and then NAME. STR(PRICE,10,2) leaves PRICE,10,2,
// which is no field, so the key is refused although PRICE exists. Blanks are not trimmed.
TEST(KeyUsesTableFields, EveryTermMustBeAFieldName) {
  const dbf::Table table = TableOf({"NAME", "HIRED", "PRICE", "ORDNO", "city"});
  struct Case {
    const char* key;
    bool uses;
  } cases[] = {
      {"UPPER(NAME)+DTOS(HIRED)", true},
      {"ORDNO", true},
      {"SUBSTR(NAME", true},        // an unclosed call still leaves the name
      {"UPPER(TRIM(NAME))", true},  // up to the last "(", then before the first ")"
      {"+NAME++ORDNO+", true},      // empty terms are skipped
      {"city", true},               // byte for byte, as stored
      {"STR(PRICE,10,2)", false},   // leaves PRICE,10,2
      {"NAME ", false},
      {" NAME", false},
      {"NAME+ZIP", false},
      {"NAM", false},
      {"NAMES", false},
      {"CITY", false},
      {"", false},
      {"+", false},  // no term at all names no field
      {"++", false},
      {"()", false},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyUsesTableFields(table, c.key), c.uses) << c.key;
  EXPECT_FALSE(KeyUsesTableFields(dbf::Table{}, "NAME"));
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
    // Ends in a slash because Lines cuts the bare file name from selectedFile by the length of
    // dbfPath.
    session.dbfPath = dir.path() + "/";
    session.selectedFile = session.dbfPath + name;
    auto file = files.Open(session.selectedFile, platform::OpenMode::Read);
    ASSERT_TRUE(file);
    ASSERT_EQ(dbf::ReadTableHead(*file, session.table), dbf::HeadResult::Ok);
    dbf::ComputeLayout(session.table);
    n = session.table.fieldCount();
    // Slots 0 to n-1 stand for the fields, slot n for the heading, and n+1 to n+10 for ten index
    // lines. Three fields give 14 slots, with the heading in slot 3.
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
    // If the search waits for more keys than were given, the console throws, and the exception's
    // text is the screen at that moment. The last argument allows the question; a start record
    // above 0 turns it off. The list is not cleared here.
    console.AddKeys(keys);
    try {
      FindMatchingIndexes(Lines(), list, n, session.startRecord <= 0);
      return true;
    } catch (const platform::KeyScriptExhausted& waiting) {
      screen = waiting.what();
      return false;
    }
  }
  // The type is qualified because the fixture's own IndexLines method hides the name. tableName is
  // a member and not a local, so it lives as long as the fixture.
  index::IndexLines Lines() {
    tableName = session.selectedFile.substr(session.dbfPath.size());
    return {ui, files, session.table, session.dbfPath, tableName};
  }
  std::vector<std::string> IndexLines() const {
    std::vector<std::string> lines;
    for (size_t i = static_cast<size_t>(n) + 1; i < list.size(); ++i) {
      if (!list[i].empty()) lines.push_back(list[i]);
    }
    return lines;
  }
  std::vector<std::string> KeyFields() const {
    std::vector<std::string> names;
    // Fields are numbered from 1. The marks sit in the table, so clearing the list does not clear
    // them.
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
    int32_t startRecord = 0;
  } session;
  std::vector<std::string> list;
  int n = 0;
  std::string screen;
  std::string tableName;
};

// Lines come out sorted, ORDERS.NTX before ORDERS2.NDX since a dot sorts before 2, while the marks
// are read in table order. ORDERS3.NTX is dropped because ZIP is no field here.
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

// Marking looks for the field name as a piece of the key text, so LASTNAME marks NAME too, though
// NAME is no term of the key.
TEST_F(MatchingIndex, KeyMarksEveryFieldWhoseNameItContains) {
  Load("STAFF.DBF", TableBuilder().AddField("NAME", 'C', 10).AddField("LASTNAME", 'C', 10));
  Ntx("STAFF.NTX", "UPPER(LASTNAME)");
  ASSERT_TRUE(Find());
  EXPECT_EQ(KeyFields(), (std::vector<std::string>{"NAME", "LASTNAME"}));
}

// ORDERS* finds nothing, so the name is shortened until a file turns up. A mark on CUSTNO would
// show that the search had gone on to OR*.
TEST_F(MatchingIndex, ShorterNamesAreTriedUntilOneFindsFiles) {
  LoadOrders();
  Ntx("ORD.NTX", "ORDNO");
  Ntx("OR.NTX", "CUSTNO");  // ORD* finds files first, so OR* is never tried
  ASSERT_TRUE(Find());
  EXPECT_EQ(IndexLines(), std::vector<std::string>{">ORD.NTX"});
  EXPECT_EQ(KeyFields(), std::vector<std::string>{"ORDNO"});
}

// All twelve files qualify, so the limit alone drops two. Which two depends on the listing order,
// and the limit comes before the sort, so the test cuts the same listing first and sorts
// afterwards.
TEST_F(MatchingIndex, OnlyTheFirstTenFilesFoundAreConsidered) {
  LoadOrders();
  for (int i = 0; i < 12; ++i) Ntx("ORDERS" + std::to_string(10 + i) + ".NTX", "ORDNO");
  std::vector<std::string> found;
  auto listed = files.List(dir.path(), "ORDERS*.??X");
  ASSERT_TRUE(listed);
  for (const auto& entry : *listed) found.push_back(entry.name);
  ASSERT_TRUE(Find());
  std::vector<std::string> expected;
  for (size_t i = 0; i < 10; ++i) expected.push_back(">" + found[i]);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(IndexLines(), expected);
}

TEST_F(MatchingIndex, BareIndexPatternIsNeverTriedAndDottedDirectoriesDoNotCount) {
  std::filesystem::create_directory(dir / "old.data");
  TableBuilder builder = TableBuilder().AddField("ORDNO", 'C', 6);
  dir.Write("old.data/orders.dbf", builder.Bytes());
  dir.Write("old.data/orders.ntx", NtxBytes({.keyField = "ordno"}));
  dir.Write("old.data/X.NTX", NtxBytes({.keyField = "ORDNO"}));
  session.dbfPath = dir / "old.data/";
  session.selectedFile = session.dbfPath + "orders.dbf";
  auto file = files.Open(session.selectedFile, platform::OpenMode::Read);
  ASSERT_TRUE(file);
  ASSERT_EQ(dbf::ReadTableHead(*file, session.table), dbf::HeadResult::Ok);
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

// ORDERS.NTX fits by name but not by key, so the question comes up. CUST.NTX would fit by key, yet
// None or Esc must not bring it in.
TEST_F(MatchingIndex, NothingFoundAsksAndNoneOrEscDoNothing) {
  LoadOrders();
  Ntx("ORDERS.NTX", "ZIP");
  Ntx("CUST.NTX", "CUSTNO");
  EXPECT_FALSE(Find());
  EXPECT_NE(screen.find("No Matching Index"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Specify"), std::string::npos) << screen;
  for (std::vector<int> keys : {std::vector<int>{'N'}, std::vector<int>{KeyEsc}}) {
    list.assign(static_cast<size_t>(n + 11), "");
    ASSERT_TRUE(Find(keys));
    EXPECT_EQ(IndexLines(), std::vector<std::string>{});
  }
  EXPECT_EQ(KeyFields(), std::vector<std::string>{});
}

// S takes Search, which goes by key and not by file name. INVNO+ORDNO is refused because one of
// its terms is no field here. Names are padded to 12 characters, a longer one is kept whole, and
// no field is marked.
TEST_F(MatchingIndex, SearchListsTheDirectorysIndexesThatUseThisTable) {
  LoadOrders();
  Ntx("CUST.NTX", "CUSTNO");
  dir.Write("INVOICE.NDX", NdxBytes({.key = "INVNO+ORDNO"}));  // another table's
  Ntx("BYNAME.NTX", "UPPER(NAME)+ORDNO");
  Ntx("A_VERY_LONG_NAME.NTX", "NAME");
  ASSERT_TRUE(Find({'S'}));
  std::vector<std::string> lines = IndexLines();
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines,
            (std::vector<std::string>{">A_VERY_LONG_NAME.NTX", ">BYNAME.NTX  ", ">CUST.NTX    "}));
  EXPECT_EQ(KeyFields(), std::vector<std::string>{});
}

// A typed name is listed because the file exists: its key ZIP is no field of ORDERS, and the hook
// sees no open of it.
TEST_F(MatchingIndex, SpecifyListsAnExistingFileWholeWithoutReadingIt) {
  LoadOrders();
  Ntx("ZIPS.NTX", "ZIP");  // another table's index
  bool opened = false;
  files.SetFaultHook([&](platform::FileCall call, const std::string& path) {
    if (call == platform::FileCall::Open && path.ends_with("ZIPS.NTX")) opened = true;
    return 0;
  });
  EXPECT_FALSE(Find({KeyDown, KeyEnter}));  // "Specify": both items' hot letter is S
  EXPECT_NE(screen.find("Index?"), std::string::npos) << screen;
  // Home before Enter: the name is the whole text, not the part left of the cursor.
  ASSERT_TRUE(Find(std::vector<int>{KeyDown, KeyEnter} + Keys("ZIPS.NTX") +
                   std::vector<int>{KeyHome, KeyEnter}));
  EXPECT_EQ(IndexLines(), std::vector<std::string>{">ZIPS.NTX"});
  EXPECT_EQ(KeyFields(), std::vector<std::string>{});
  EXPECT_FALSE(opened);
}

// Three ways to end without a line or a message: a name with no file, an existing name left with
// Esc, and Enter on an empty field.
TEST_F(MatchingIndex, SpecifiedNameThatDoesNotExistIsIgnored) {
  LoadOrders();
  Ntx("OTHER.NTX", "ZIP");
  for (const std::vector<int>& keys :
       {Keys("NOSUCH.NTX") + std::vector<int>{KeyEnter},
        Keys("OTHER.NTX") + std::vector<int>{KeyEsc}, std::vector<int>{KeyEnter}}) {
    list.assign(static_cast<size_t>(n + 11), "");
    ASSERT_TRUE(Find(std::vector<int>{KeyDown, KeyEnter} + keys));
    EXPECT_EQ(IndexLines(), std::vector<std::string>{});
    EXPECT_TRUE(clock.Texts().empty());
  }
}

// The key is turned to capitals, ORDNO, but the field name is compared as stored, ordno, so the
// two differ.
TEST_F(MatchingIndex, LowerCaseFieldNamesNeverMatch) {
  Load("LOWER.DBF", TableBuilder().AddField("ordno", 'C', 6));
  Ntx("LOWER.NTX", "ordno");
  session.startRecord = 1;
  ASSERT_TRUE(Find());
  EXPECT_EQ(IndexLines(), std::vector<std::string>{});
}

TEST_F(MatchingIndex, IndexSearchRewritesLinesFromTheGivenOneUpToTheLastSlot) {
  LoadOrders();
  for (int i = 0; i < 12; ++i) Ntx("I" + std::to_string(10 + i) + ".NTX", "ORDNO");
  Ntx("ZIP.NTX", "ZIP");
  list[static_cast<size_t>(n + 10)] = "kept";
  const int line = n + 3;
  list[static_cast<size_t>(n + 1)] = ">FIRST.NTX";
  IndexSearch(Lines(), list, line);
  EXPECT_EQ(clock.shown().size(), 1u);
  EXPECT_EQ(clock.shown()[0].text, "Index Search");
  EXPECT_EQ(clock.shown()[0].ticks, 18);
  EXPECT_EQ(list[static_cast<size_t>(n + 1)], ">FIRST.NTX");
  std::set<std::string> written;
  for (int slot = line; slot < n + 11; ++slot) {
    const std::string& text = list[static_cast<size_t>(slot - 1)];
    // A > plus the name padded to 12 characters: I10.NTX has 7 and gets 5 blanks.
    EXPECT_EQ(text.size(), 13u) << text;
    EXPECT_EQ(text.substr(0, 2), ">I") << text;
    written.insert(text);
  }
  EXPECT_EQ(written.size(), 8u);
  EXPECT_EQ(list[static_cast<size_t>(n + 10)], "kept");
  EXPECT_EQ(KeyFields(), std::vector<std::string>{});
}

// 100 bytes are too few for an NTX header, so the read gives a message and an empty key. The start
// record of 1 keeps the question away.
TEST_F(MatchingIndex, UnreadableIndexIsReportedAndNotListed) {
  LoadOrders();
  dir.Write("ORDERS.NTX", std::string(100, 'x'));
  session.startRecord = 1;
  ASSERT_TRUE(Find());
  EXPECT_EQ(IndexLines(), std::vector<std::string>{});
  EXPECT_EQ(clock.Texts(), std::vector<std::string>{"Read Error On : " + (dir / "ORDERS.NTX")});
}

// The real compound indexes beside their tables: calls.CDX keys on CALL_ID and CONTACT_ID.
TEST_F(MatchingIndex, RealCompoundIndexOfItsTable) {
  TABULON_SKIP_WITHOUT_REAL_WORLD();
  const std::string folder = testing::RealWorldDir() + "foxprodb/";
  for (const char* name : {"calls.CDX", "types.CDX", "contacts.CDX"}) {
    dir.Write(name, testing::ReadFileBytes(folder + name));
  }
  std::string table = testing::ReadFileBytes(folder + "calls.dbf");
  dir.Write("calls.dbf", table);
  // A failed ASSERT inside LoadWritten leaves just that method; this wrapper ends the test as
  // well.
  ASSERT_NO_FATAL_FAILURE(LoadWritten("calls.dbf"));
  ASSERT_TRUE(Find());
  EXPECT_EQ(IndexLines(), std::vector<std::string>{">calls.CDX"});
  EXPECT_EQ(KeyFields(), (std::vector<std::string>{"CALL_ID", "CONTACT_ID"}));
}

}  // namespace
}  // namespace tabulon::index
