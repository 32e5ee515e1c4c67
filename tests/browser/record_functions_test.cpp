// F5 in the browser: append, copy, paste, insert, eradicate, pack and zap, byte for byte
// against the plain form of each (pieces of 32,000 bytes through one zero-filled transfer
// buffer, pack one record at a time), with their progress texts, refusals and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "browser/browser_fixture.h"
#include "dbf/format.h"
#include "platform/key_codes.h"
#include "platform/text.h"
#include "support/check_findings.h"

namespace tabulon::testing {
namespace {

constexpr int64_t Piece = 32000;

int LengthAt(const std::string& f, size_t at) {
  return static_cast<uint8_t>(f[at]) | static_cast<uint8_t>(f[at + 1]) << 8;
}
int HeaderLengthOf(const std::string& f) {
  return LengthAt(f, 8);
}
int RecordLengthOf(const std::string& f) {
  return LengthAt(f, 10);
}
int64_t CountOf(const std::string& f) {
  uint32_t n = 0;
  std::memcpy(&n, f.data() + 4, 4);
  return static_cast<int64_t>(n);
}
void SetCountOf(std::string& f, int64_t n) {
  const auto v = static_cast<uint32_t>(n);
  std::memcpy(f.data() + 4, &v, 4);
}
size_t Slot(const std::string& f, int64_t n) {
  return static_cast<size_t>(HeaderLengthOf(f) + (n - 1) * RecordLengthOf(f));
}
// Writes bytes at the offset, extending the file as a write does.
void Put(std::string& f, size_t at, std::string_view bytes) {
  if (f.size() < at + bytes.size()) f.resize(at + bytes.size(), '\0');
  f.replace(at, bytes.size(), bytes);
}

// The file ended after the records its header counts, with 0x1A after the last: what every
// function that changes the table's end leaves.
std::string EndAfterCount(std::string f) {
  f.resize(Slot(f, int64_t{CountOf(f)} + 1));
  return f + '\x1A';
}

// The plain forms of the functions, on a file's bytes, each ending the file as above.
std::string ModelAppend(std::string f) {
  const int64_t n = CountOf(f);
  Put(f, Slot(f, n + 1), std::string(static_cast<size_t>(RecordLengthOf(f)), ' '));
  SetCountOf(f, n + 1);
  return EndAfterCount(f);
}

std::string ModelInsert(std::string f, int64_t k) {
  const int64_t n = CountOf(f);
  const int64_t length = RecordLengthOf(f);
  std::string buffer(Piece, '\0');
  int64_t left = (n - k + 1) * length;
  auto p = static_cast<int64_t>(Slot(f, n + 1));
  while (left > 0) {
    const int64_t chunk = std::min(left, Piece);
    p -= chunk;
    const auto got = std::min<int64_t>(chunk, static_cast<int64_t>(f.size()) - p);
    buffer.replace(0, static_cast<size_t>(got), f, static_cast<size_t>(p),
                   static_cast<size_t>(got));
    Put(f, static_cast<size_t>(p + length),
        std::string_view(buffer).substr(0, static_cast<size_t>(chunk)));
    left -= chunk;
  }
  SetCountOf(f, n + 1);
  return EndAfterCount(f);
}

std::string ModelEradicate(std::string f, int64_t k) {
  const int64_t n = CountOf(f);
  const int64_t length = RecordLengthOf(f);
  std::string buffer(Piece, '\0');
  int64_t left = (n - k + 1) * length;
  auto p = static_cast<int64_t>(Slot(f, k));
  while (left > 0) {
    const int64_t chunk = std::min(left, Piece);
    const auto got = std::clamp<int64_t>(static_cast<int64_t>(f.size()) - (p + length), 0, chunk);
    buffer.replace(0, static_cast<size_t>(got), f, static_cast<size_t>(p + length),
                   static_cast<size_t>(got));
    Put(f, static_cast<size_t>(p), std::string_view(buffer).substr(0, static_cast<size_t>(chunk)));
    left -= chunk;
    p += chunk;
  }
  SetCountOf(f, n - 1);
  return EndAfterCount(f);
}

std::string ModelPack(std::string f) {
  const int64_t n = CountOf(f);
  const auto length = static_cast<size_t>(RecordLengthOf(f));
  int64_t w = 0;
  for (int64_t r = 1; r <= n; ++r) {
    const std::string record = f.substr(Slot(f, r), length);
    if (record[0] != '*') f.replace(Slot(f, ++w), length, record);
  }
  SetCountOf(f, w);
  return EndAfterCount(f);
}

std::string ModelZap(std::string f) {
  SetCountOf(f, 0);
  return EndAfterCount(f);
}

// The figures the plain insert or eradicate shows, one before each piece.
std::vector<std::string> ModelFigures(int64_t total) {
  std::vector<std::string> texts;
  for (int64_t left = total; left > 0; left -= Piece)
    texts.push_back(std::to_string(left) + " Bytes Left    ");
  return texts;
}

// Records of a C field ID of `width` holding "#1", "#2", ...; every `deletedEvery`-th deleted.
TableBuilder Ids(int n, int width = 10, int deletedEvery = 0, bool marker = true) {
  TableBuilder b;
  b.AddField("ID", 'C', width);
  for (int i = 1; i <= n; ++i)
    b.AddRecord({"#" + std::to_string(i)}, deletedEvery > 0 && i % deletedEvery == 0);
  b.EndMarker(marker);
  return b;
}

std::vector<int> F5(char item) {
  return {KeyF5, item};
}

// The ids of the active records within the counted records of a file, with their counts.
std::map<std::string, int> ActiveIds(const std::string& f) {
  std::map<std::string, int> ids;
  const auto length = static_cast<size_t>(RecordLengthOf(f));
  for (int64_t r = 1; r <= CountOf(f); ++r) {
    if (Slot(f, r) + length > f.size()) break;
    const std::string record = f.substr(Slot(f, r), length);
    if (record[0] != '*') ++ids[platform::TrimRight(record.substr(1))];
  }
  return ids;
}

// Every record active in `before`, but the one meant to go, stands in `after` within its
// count, which the file holds.
void ExpectNoRecordLost(const std::string& before, const std::string& after,
                        const std::string& gone = "") {
  ASSERT_GE(static_cast<int64_t>(after.size()),
            static_cast<int64_t>(Slot(after, int64_t{CountOf(after)} + 1)))
      << "the header counts records the file does not hold";
  const std::map<std::string, int> now = ActiveIds(after);
  for (const auto& [id, count] : ActiveIds(before))
    EXPECT_TRUE(id == gone || now.count(id)) << id << " lost";
}

struct Case {
  std::string what;
  TableBuilder table;
  int64_t current;
  std::vector<int> keys;
  std::function<std::string(const std::string&)> expected;
  bool ends = false;
  bool fieldView = true;
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    for (bool fieldView : {true, false}) {
      SCOPED_TRACE(c.what + (fieldView ? " (field view)" : " (list view)"));
      BrowserRun r(c.table, fieldView);
      r.startRecord = c.current;
      const std::optional<browser::BrowserExit> ended = r.Run(c.keys);
      EXPECT_EQ(ended, c.ends ? std::optional(Ended()) : std::nullopt);
      const std::string expected = c.expected(r.original);
      EXPECT_EQ(r.FileBytes().size(), expected.size());
      EXPECT_TRUE(r.FileBytes() == expected);
      EXPECT_EQ(r.session.table.header.recordCount(), CountOf(expected));
    }
  }
}

TEST(RecordFunctions, MenuOfTheSevenFunctionsAndEscChangesNothing) {
  BrowserRun r(Ids(3));
  ASSERT_FALSE(r.Run({KeyF5}));
  EXPECT_TRUE(r.ScreenShows("Record Functions:"));
  for (const char* item : {"Append", "Copy", "Paste", "Insert", "Eradicate", "pacK", "Zap"})
    EXPECT_TRUE(r.ScreenShows(item)) << item;
  BrowserRun escaped(Ids(3));
  ASSERT_FALSE(escaped.Run({KeyF5, KeyEsc}));
  EXPECT_FALSE(escaped.ScreenShows("Record Functions:"));
  EXPECT_EQ(escaped.FileBytes(), escaped.original);
  // reached from the Options menu as well
  BrowserRun menu(Ids(3));
  ASSERT_FALSE(menu.Run({KeyF1, 'D', 'A'}));
  EXPECT_EQ(CountOf(menu.FileBytes()), 4);
}

// Records "#1".. of a C field ID of 10, those numbered in `deleted` flagged "*".
TableBuilder Flagged(int n, const std::set<int>& deleted, bool marker) {
  TableBuilder b;
  b.AddField("ID", 'C', 10).EndMarker(marker);
  for (int i = 1; i <= n; ++i) b.AddRecord({"#" + std::to_string(i)}, deleted.count(i) > 0);
  return b;
}

TEST(RecordFunctions, EdgeCasesByteForByte) {
  const TableBuilder pack5 = Flagged(5, {2, 4}, true);
  const TableBuilder copied = Flagged(5, {2}, false);

  RunCases({
      {"append over the marker", Ids(3), 1, F5('A'), ModelAppend},
      {"copy record 2, paste on record 5", copied, 2,
       F5('C') + std::vector<int>{KeyAltG} + Keys("5") + std::vector<int>{KeyEnter} + F5('P'),
       [](const std::string& f) {
         std::string e = f;
         e.replace(Slot(f, 5), 11, f.substr(Slot(f, 2), 11));
         return e;
       }},
      {"insert at 2 of 4", Ids(4), 2, F5('I'),
       [](const std::string& f) { return ModelInsert(f, 2); }},
      {"insert at the last record", Ids(4), 4, F5('I'),
       [](const std::string& f) { return ModelInsert(f, 4); }},
      {"eradicate 2 of 4", Ids(4), 2, F5('E'),
       [](const std::string& f) { return ModelEradicate(f, 2); }},
      {"eradicate the last record", Ids(4), 4, F5('E'),
       [](const std::string& f) { return ModelEradicate(f, 4); }},
      {"pack 5 with 2 and 4 deleted", pack5, 1, F5('K'),
       [](const std::string& f) { return ModelPack(f); }},
      {"pack with every record deleted", Ids(3, 10, 1), 1, F5('K'),
       [](const std::string& f) { return ModelZap(f); }, true},
      {"zap", Ids(3), 2, F5('Z') + std::vector<int>{'Z'},
       [](const std::string& f) { return ModelZap(f); }, true},
      {"zap answered Oh No!", Ids(3), 2, F5('Z') + std::vector<int>{'O'},
       [](const std::string& f) { return f; }},
      {"zap answered Esc", Ids(3), 2, F5('Z') + std::vector<int>{KeyEsc},
       [](const std::string& f) { return f; }},
  });

  // the models say what the examples say: a table ends with 0x1A after its last record
  const std::string four = Ids(4).Bytes();
  const std::string inserted = ModelInsert(four, 2);
  EXPECT_EQ(inserted.substr(Slot(inserted, 2), 11), inserted.substr(Slot(inserted, 3), 11));
  EXPECT_EQ(inserted.size(), Slot(inserted, 6) + 1);
  const std::string eradicated = ModelEradicate(Ids(4).Bytes(), 2);
  EXPECT_EQ(eradicated.size(), Slot(eradicated, 4) + 1);
  EXPECT_EQ(eradicated.back(), '\x1A');
  EXPECT_EQ(ModelAppend(four).size(), Slot(four, 6) + 1);
  EXPECT_EQ(ModelPack(pack5.Bytes()).size(), Slot(pack5.Bytes(), 4) + 1);
}

// Tables without records and with one, for every function.
TEST(RecordFunctions, NoRecordAndOneRecord) {
  const TableBuilder none = Ids(0);
  const TableBuilder one = Ids(1);
  TableBuilder oneDeleted = Ids(1, 10, 1);
  auto same = [](const std::string& f) { return f; };
  RunCases({
      {"append to none", none, 1, F5('A'), ModelAppend},
      {"copy from none, paste: nothing", none, 1, F5('C') + F5('P'), same},
      {"insert into none adds a blank record", none, 1, F5('I'), ModelAppend},
      {"eradicate on none", none, 1, F5('E'), same},
      {"pack of none", none, 1, F5('K'), ModelZap, true},
      {"zap of none", none, 1, F5('Z') + std::vector<int>{'Z'}, ModelZap, true},
      {"append to one", one, 1, F5('A'), ModelAppend},
      {"copy and paste one onto itself", one, 1, F5('C') + F5('P'), same},
      {"insert at the only record", one, 1, F5('I'),
       [](const std::string& f) { return ModelInsert(f, 1); }},
      {"eradicate the only record ends the browser", one, 1, F5('E'),
       [](const std::string& f) { return ModelEradicate(f, 1); }, true},
      {"pack of one active record", one, 1, F5('K'), ModelPack},
      {"pack of one deleted record", oneDeleted, 1, F5('K'), ModelPack, true},
      {"zap of one", one, 1, F5('Z') + std::vector<int>{'Z'}, ModelZap, true},
  });
  // insert into a table without records: the count never claims a record not there
  BrowserRun r(none);
  ASSERT_FALSE(r.Run(F5('I')));
  EXPECT_EQ(r.FileBytes().size(), Slot(r.FileBytes(), 2) + 1);
}

// Tails longer than one piece of 32,000 bytes and than one block of about 1 MiB; files
// that end with the marker, without it, and with other bytes after the records.
TEST(RecordFunctions, InsertEradicateAndPackOfLongTailsAsThePlainForms) {
  struct Long {
    const char* what;
    int n;
    int width;
    int64_t current;
    std::string after;  // bytes after the records
  };
  const Long cases[] = {
      {"2,500 records of 1,000 bytes, marker", 2500, 999, 2, "\x1A"},
      {"2,500 records of 1,000 bytes, no marker", 2500, 999, 7, ""},
      {"300 records of 120 bytes, marker", 300, 119, 1, "\x1A"},
      {"3,201 records of 10 bytes, marker (a last piece of 10 bytes)", 3201, 9, 1, "\x1A"},
      {"3,300 records of 10 bytes, marker and stray bytes", 3300, 9, 5,
       "\x1A"
       "ABC"},
      {"40 records of 33 bytes, a block of other bytes", 40, 32, 3, std::string(5000, 'Z')},
      {"1,500 records of 33 bytes, from record 1,499", 1500, 32, 1499, "\x1A"},
  };
  for (const Long& c : cases) {
    TableBuilder b = Ids(c.n, c.width, 3, false);
    const std::string file = b.Bytes() + c.after;
    for (char item : {'I', 'E', 'K'}) {
      SCOPED_TRACE(std::string(c.what) + " " + item);
      BrowserRun r(b);
      r.dir.Write(r.name, file);
      r.startRecord = c.current;
      ASSERT_FALSE(r.Run(F5(item)));
      const std::string expected = item == 'I'   ? ModelInsert(file, c.current)
                                   : item == 'E' ? ModelEradicate(file, c.current)
                                                 : ModelPack(file);
      EXPECT_EQ(r.FileBytes().size(), expected.size());
      EXPECT_TRUE(r.FileBytes() == expected);
    }
  }
}

// The sample orders, 36 records ending with 0x1A: each function that changes the table's
// end leaves it as the plain form does, cut right after 0x1A after the new last record,
// and the check finds nothing (no uncounted slot, no missing marker).
TEST(RecordFunctions, TheSampleOrdersEndSoundAfterEachFunction) {
  const std::string orders =
      ReadFileBytes(std::string(TABULON_SOURCE_DIR) + "/examples/ORDERS.DBF");
  ASSERT_EQ(orders.size(), 1346u);
  struct OrdersCase {
    char item;
    int64_t current;
    std::function<std::string(const std::string&)> expected;
  };
  const OrdersCase cases[] = {
      {'E', 1, [](const std::string& f) { return ModelEradicate(f, 1); }},
      {'E', 18, [](const std::string& f) { return ModelEradicate(f, 18); }},
      {'E', 36, [](const std::string& f) { return ModelEradicate(f, 36); }},
      {'I', 36, [](const std::string& f) { return ModelInsert(f, 36); }},
      {'A', 1, ModelAppend},
  };
  for (const OrdersCase& c : cases) {
    SCOPED_TRACE(std::string(1, c.item) + " at " + std::to_string(c.current));
    BrowserRun r(Ids(1));
    r.dir.Write(r.name, orders);
    std::optional<platform::File> file = r.files.Open(r.Path(), platform::OpenMode::Read);
    ASSERT_TRUE(file);
    ASSERT_EQ(dbf::ReadTableHead(*file, r.session.table), dbf::HeadResult::Ok);
    dbf::ComputeLayout(r.session.table);
    r.startRecord = c.current;
    ASSERT_FALSE(r.Run(F5(c.item)));
    const std::string expected = c.expected(orders);
    EXPECT_TRUE(r.FileBytes() == expected);
    EXPECT_EQ(r.FileBytes().size(), expected.size());
    EXPECT_EQ(r.FileBytes().back(), '\x1A');
    EXPECT_EQ(CheckFindings(TABULON_CHECK_PROGRAM, r.Path()), "");
  }
}

// Row 25 as it stands at each write to the table, with the clock one tick on at each; the
// texts must all be in colour 15.
std::vector<std::string> ProgressAtWrites(BrowserRun& r, const std::vector<int>& keys,
                                          size_t width) {
  std::vector<std::string> texts;
  r.files.SetFaultHook([&](platform::FileCall call, const std::string&) {
    if (call != platform::FileCall::Write) return 0;
    const std::string text = r.Row(25).substr(0, width);
    if (texts.empty() || texts.back() != text) texts.push_back(text);
    EXPECT_EQ(r.Attr(25, 1), 15) << text;
    r.clock.ShowFor("", 1);
    return 0;
  });
  EXPECT_FALSE(r.Run(keys));
  r.files.SetFaultHook({});
  return texts;
}

TEST(RecordFunctions, ProgressCountsDownOnRow25) {
  const TableBuilder b = Ids(2500, 999);
  for (char item : {'I', 'E'}) {
    SCOPED_TRACE(item);
    BrowserRun r(b);
    r.startRecord = 2;
    const int64_t total = 2499 * 1000;
    std::vector<std::string> texts = ProgressAtWrites(r, F5(item), 22);
    const std::vector<std::string> model = ModelFigures(total);
    // several figures, each one the plain form shows, counting down, the last one too
    ASSERT_GE(texts.size(), 3u);
    std::string last = model.back();
    last.resize(22, ' ');
    std::string first = model.front();
    first.resize(22, ' ');
    EXPECT_EQ(texts.front(), first);
    int64_t previous = total + 1;
    for (const std::string& text : texts) {
      const int64_t figure = std::stoll(text);
      EXPECT_LT(figure, previous);
      EXPECT_EQ((total - figure) % Piece, 0) << text;
      EXPECT_EQ(text.substr(text.find(' '), 11), " Bytes Left") << text;
      previous = figure;
    }
    // the last figure is on row 25 once the move is done
    EXPECT_NE(std::find(texts.begin(), texts.end(), last), texts.end());
  }
  // 128,001 bytes to move ends at a figure of 1: five digits shorter, and none of the
  // first figure's text is left beside it
  TableBuilder many;
  many.AddField("ID", 'C', 2);
  for (int i = 1; i <= 42667; ++i) many.AddRecord({"x"});
  BrowserRun shrinking(many);
  const std::vector<std::string> figures = ProgressAtWrites(shrinking, F5('E'), 24);
  ASSERT_GE(figures.size(), 2u);
  EXPECT_EQ(figures.front(), "128001 Bytes Left" + std::string(7, ' '));
  EXPECT_EQ(figures.back(), "1 Bytes Left" + std::string(12, ' '));

  BrowserRun packed(Ids(2500, 999, 2));
  std::vector<std::string> texts = ProgressAtWrites(packed, F5('K'), 14);
  ASSERT_GE(texts.size(), 2u);
  // the status line is cleared: nothing of its "Active" shows beside the figure
  EXPECT_EQ(texts.front(), "Packing 1" + std::string(5, ' '));
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Packing 2500  "), texts.end());
}

// Copied from a table of another record length: cut or padded with blanks, flag kept; an
// in-place change that Ctrl-Z puts back.
TEST(RecordFunctions, PasteFitsTheRecordLengthAndCanBeUndone) {
  TableBuilder narrow;
  narrow.AddField("ID", 'C', 4).AddRecord({"AB"}, true);
  TableBuilder wide;
  wide.AddField("ID", 'C', 20).AddRecord({"ABCDEFGHIJKLMNOPQRST"}, true);
  struct Fit {
    TableBuilder from;
    std::string pasted;
  } cases[] = {{narrow, "*AB" + std::string(8, ' ')}, {wide, "*ABCDEFGHIJ"}};
  for (const Fit& c : cases) {
    BrowserRun source(c.from);
    ASSERT_FALSE(source.Run(F5('C')));
    BrowserRun r(Ids(3));
    r.session.recordClipboard = source.session.recordClipboard;
    r.startRecord = 2;
    ASSERT_FALSE(r.Run(F5('P')));
    EXPECT_EQ(r.RecordBytes(2), c.pasted);
    EXPECT_EQ(r.FileBytes().size(), r.original.size());
    ASSERT_FALSE(r.Run({KeyCtrlZ}));
    EXPECT_EQ(r.Text(25).rfind("Undone: Record #: 2, Paste ", 0), 0u) << r.Text(25);
    EXPECT_EQ(r.FileBytes(), r.original);
  }
}

TEST(RecordFunctions, TableWideFunctionsCannotBeUndone) {
  const struct {
    std::vector<int> keys;
    const char* name;
  } cases[] = {
      {F5('A'), "Append"},
      {F5('I'), "Insert"},
      {F5('E'), "Eradicate"},
      {F5('K'), "Pack"},
      {F5('Z') + std::vector<int>{'Z'}, "Zap"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BrowserRun r(Ids(4, 10, 4));
    r.startRecord = 2;
    // an edit first, which the barrier keeps from being undone over the function's moves
    const std::optional<browser::BrowserExit> ended =
        r.Run(std::vector<int>{'X', KeyEnter} + c.keys);
    ASSERT_TRUE(!ended || *ended == Ended());  // waiting, or ended by Esc
    const dbf::UndoJournal::Outcome undo = r.session.undo.UndoLast(r.files, nullptr);
    EXPECT_EQ(undo.text, std::string(c.name) + " Cannot Be Undone");
  }
  BrowserRun shown(Ids(4));
  ASSERT_FALSE(shown.Run(F5('A') + std::vector<int>{KeyCtrlZ}));
  EXPECT_EQ(shown.Text(25).rfind("Append Cannot Be Undone ", 0), 0u) << shown.Text(25);
}

// Append, insert, eradicate, pack and zap write only to the table the browser opened, and
// only when it may be written.
TEST(RecordFunctions, RefusedOnAReadOnlyOrReplacedTable) {
  const std::vector<std::vector<int>> functions = {
      F5('A'), F5('I'), F5('E'), F5('K'), F5('Z') + std::vector<int>{'Z'}, F5('P')};
  for (const std::vector<int>& keys : functions) {
    SCOPED_TRACE(::testing::PrintToString(keys));
    BrowserRun readOnly(Ids(4, 10, 2));
    readOnly.session.recordClipboard = " CLIP";
    int opens = 0;
    readOnly.files.SetFaultHook([&](platform::FileCall call, const std::string&) {
      return call == platform::FileCall::Open && opens++ == 0 ? EACCES : 0;
    });
    ASSERT_FALSE(readOnly.Run(keys));
    EXPECT_EQ(readOnly.FileBytes(), readOnly.original);
    EXPECT_TRUE(readOnly.Shown("Read Only: " + readOnly.Path()));

    BrowserRun replaced(Ids(4, 10, 2));
    replaced.session.recordClipboard = " CLIP";
    const std::string other = replaced.dir / "OTHER.DBF";
    replaced.console.betweenKeys = [&](int wait) {
      if (wait != 1) return;
      WriteFileBytes(other, replaced.original);
      std::filesystem::rename(other, replaced.Path());
    };
    ASSERT_FALSE(replaced.Run(keys));
    EXPECT_EQ(replaced.FileBytes(), replaced.original);
    EXPECT_TRUE(replaced.Shown("Not The Open Table: " + replaced.Path()));
  }
}

// The header counts 12 records, the file holds 10: pack, insert and eradicate would drop,
// double or invent the missing records, so they refuse and change nothing.
TEST(RecordFunctions, RefusedWhenTheFileHoldsFewerRecordsThanCounted) {
  for (char item : {'K', 'I', 'E'}) {
    TableBuilder b = Ids(10, 10, 3);
    b.RecordCount(12);
    BrowserRun r(b);
    ASSERT_FALSE(r.Run(F5(item)));
    EXPECT_EQ(r.FileBytes(), r.original) << item;
    EXPECT_TRUE(r.Shown("Record #: 12 Not In File")) << item;
    EXPECT_EQ(r.session.table.header.recordCount(), 12);
  }
}

// A write that fails at its n-th call: the message names the record, the function stops
// there, the header counts only records the file holds and no active record is gone.
TEST(RecordFunctions, WriteFailuresStopWithTheHeaderConsistent) {
  struct Failing {
    char item;
    int64_t current;
    int failingWrite;  // from 1
    int error;
    std::string message;
    bool unchanged;  // the file as it was
  };
  const Failing cases[] = {
      {'A', 1, 1, EIO, "Write Error On Record #:  2501", true},
      {'A', 1, 2, EIO, "Write Error On Record #:  2501", false},
      {'I', 2, 1, ENOSPC, "Write Error On Record #:  2501", true},
      {'I', 2, 2, EIO, "Write Error On Record #:  2501", true},
      {'I', 2, 3, EIO, "Write Error On Record #:  1454", false},
      {'I', 2, 4, EIO, "Write Error On Record #:  2502", false},
      {'I', 2, 5, EIO, "Write Error On Record #:  406", false},
      {'I', 2, 8, EIO, "Write Error On Record #:  2501", false},
      {'E', 2, 1, EIO, "Write Error On Record #:  2", false},
      {'E', 2, 3, ENOSPC, "Write Error On Record #:  2098", false},
      {'E', 2, 4, EIO, "Write Error On Record #:  2500", false},
      {'K', 1, 1, EIO, "Write Error On Record #:  3", false},
      {'K', 1, 2, EIO, "Write Error On Record #:  700", false},
      {'K', 1, 3, EIO, "Write Error On Record #:  1399", false},
      {'K', 1, 4, EIO, "Write Error On Record #:  1668", false},
      {'P', 2, 1, EIO, "Write Error On Record #:  2", true},
  };
  for (const Failing& c : cases) {
    SCOPED_TRACE(std::string(1, c.item) + " write " + std::to_string(c.failingWrite));
    BrowserRun r(Ids(2500, 999, 3));
    r.session.recordClipboard = " CLIP";
    r.startRecord = c.current;
    int writes = 0;
    r.files.SetFaultHook([&](platform::FileCall call, const std::string&) {
      return call == platform::FileCall::Write && ++writes == c.failingWrite ? c.error : 0;
    });
    ASSERT_FALSE(r.Run(F5(c.item)));
    EXPECT_EQ(r.Messages(), std::vector<std::string>{c.message});
    const std::string after = r.FileBytes();
    EXPECT_EQ(CountOf(after), r.session.table.header.recordCount());
    if (c.unchanged) {
      EXPECT_TRUE(after == r.original);
    }
    ExpectNoRecordLost(r.original, after, c.item == 'E' ? "#2" : "");
  }
}

TEST(RecordFunctions, ReadErrorInAPackStopsItWithTheHeaderUnchanged) {
  BrowserRun r(Ids(2500, 999, 3));
  bool armed = false;
  int reads = 0;
  r.console.betweenKeys = [&](int wait) { armed = wait == 2; };
  r.files.SetFaultHook([&](platform::FileCall call, const std::string&) {
    if (call != platform::FileCall::Read || !armed) return 0;
    // the table's end read again (its header, its last byte), the first block's check and
    // the block; then the second block's check, the block, and its first record alone
    ++reads;
    return reads == 6 || reads == 7 ? EIO : 0;
  });
  ASSERT_FALSE(r.Run(F5('K')));
  EXPECT_EQ(r.Messages(), std::vector<std::string>{"Read Error On Record #:  1049"});
  const std::string after = r.FileBytes();
  EXPECT_EQ(CountOf(after), 2500);
  EXPECT_EQ(r.session.table.header.recordCount(), 2500);
  ExpectNoRecordLost(r.original, after);
}

TEST(RecordFunctions, TheTableIsShownAgainFromTheSameTopOrTheSameRecord) {
  // list view: top record 5, the cursor on record 7, which is eradicated
  BrowserRun list(Ids(30), false);
  list.startRecord = 5;
  ASSERT_FALSE(list.Run(std::vector<int>{KeyDown, KeyDown} + F5('E')));
  EXPECT_EQ(list.session.browser.topRecord, 5);
  EXPECT_EQ(list.Text(2).rfind("\xE2\x94\x82#5 ", 0), 0u) << list.Text(2);
  EXPECT_EQ(list.Text(4).rfind("\xE2\x94\x82#8 ", 0), 0u) << list.Text(4);
  EXPECT_EQ(list.Text(25).substr(0, 5), "7/29 ");
  // field view: the record shown before F5
  BrowserRun field(Ids(30));
  field.startRecord = 7;
  ASSERT_FALSE(field.Run(F5('I')));
  EXPECT_EQ(field.Text(25).substr(0, 5), "7/31 ");
  // a pack that leaves fewer records than the top record
  BrowserRun packed(Ids(30, 10, 2), false);
  packed.startRecord = 25;
  ASSERT_FALSE(packed.Run(F5('K')));
  EXPECT_EQ(packed.session.browser.topRecord, 15);
  EXPECT_EQ(packed.Text(2).rfind("\xE2\x94\x82#29 ", 0), 0u) << packed.Text(2);
}

}  // namespace
}  // namespace tabulon::testing
