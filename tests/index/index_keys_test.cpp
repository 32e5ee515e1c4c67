// The key reader against an independent one (index_dump of libdbd-xbase-perl) on indexes
// written by other programs: libxbase64's NTX and NDX (the committed golden files) and
// the real FoxPro CDX files; and on the IDX and CDX files the rebuild writes.
#include "index/index_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <utility>

#include "check/table_check.h"
#include "dbf/database_container.h"
#include "dbf/format.h"
#include "index/index_fixtures.h"
#include "index/index_rebuild.h"
#include "support/child_process.h"
#include "support/real_world.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"

namespace tabulon::index {
namespace {

// Tests look for this program before they rely on it. Without it a test is skipped or runs on our
// reader alone, so a missing package does not count as a failure.
constexpr const char* IndexDump = "/usr/bin/index_dump";

using Entries = std::vector<std::pair<std::string, int64_t>>;

// Ends with a slash, so callers append a bare file name.
std::string FixtureDir() {
  return std::string(TABULON_SOURCE_DIR) + "/tests/index/fixtures/";
}

// Both readers' character keys go through this, so padding with blanks or zero bytes never makes
// two keys differ. A key of nothing but blanks becomes empty.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

// index_dump's lines "KEY RECORD", the key as it prints it.
Entries Dumped(const std::string& path, const std::string& tag, const std::string& type) {
  // Only the child's output is read. A run that prints nothing gives an empty list, which then
  // shows up as a difference from our keys.
  const testing::ChildRun run = testing::RunChild({IndexDump, "--type=" + type, path, tag});
  Entries entries;
  std::istringstream lines(run.out);
  for (std::string text; std::getline(lines, text);) {
    // A character key may hold blanks itself, so the line is split at the last one: "AB CD 7"
    // gives the key "AB CD" and record 7. An empty key, " 7", still gives record 7.
    const size_t blank = text.rfind(' ');
    if (blank == std::string::npos) continue;
    entries.emplace_back(Trimmed(text.substr(0, blank)), std::stoll(text.substr(blank + 1)));
  }
  return entries;
}

// Turns the raw key bytes into the text index_dump prints, so that both lists can be compared as
// strings. Character keys only lose their padding; numbers are decoded by the way each tree stores
// them and printed with the same 15 significant digits.
std::string AsDumped(const KeyLayout& layout, std::string_view key, const std::string& type) {
  char text[64];
  if (type == "char") return Trimmed(std::string(key));
  if (layout.tree == TreeLayout::Ndx) {
    uint64_t bits = 0;
    // NDX keeps a plain double with its lowest byte first, so the bytes are gathered from the last
    // one down.
    for (int i = 7; i >= 0; --i)
      bits = bits << 8 | static_cast<uint8_t>(key[static_cast<size_t>(i)]);
    std::snprintf(text, sizeof text, "%.15g", std::bit_cast<double>(bits));
    return text;
  }
  if (layout.tree == TreeLayout::Ntx) {
    // NTX keeps numbers as digits in text. The copy gives strtod the terminating zero a
    // string_view lacks, and the print drops padding and trailing zeros: "   12.50" becomes
    // "12.5".
    std::snprintf(text, sizeof text, "%.15g", std::strtod(std::string(key).c_str(), nullptr));
    return text;
  }
  // The trees left, IDX and CDX, store numbers highest byte first and altered so that a plain byte
  // comparison sorts them by value. The steps below undo that.
  uint64_t bits = 0;
  for (char c : key) bits = bits << 8 | static_cast<uint8_t>(c);
  if (key.size() == 4) {
    // In 4-byte integers only the sign bit is flipped: 0x80000005 is 5 and 0x7FFFFFFF is -1.
    std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(bits ^ 0x80000000u));
    return text;
  }
  // In 8-byte doubles a set top bit marks a number that is not negative, and clearing it restores
  // the value. A negative one has all its bits inverted: -1.0, 0xBFF0000000000000, is stored as
  // 0x400FFFFFFFFFFFFF.
  bits = (bits >> 63) ? bits & ~(uint64_t{1} << 63) : ~bits;
  std::snprintf(text, sizeof text, "%.15g", std::bit_cast<double>(bits));
  return text;
}

// When a walk breaks off, entries still holds the keys met before it; when the file or its layouts
// cannot be read, it is empty.
struct Read {
  std::string problem;  // empty when the walk went through
  Entries entries;
};

// Opens the index, picks one layout and walks it to the end, collecting each key in index_dump's
// form. The tag matters for CDX only; for the other kinds the first layout is taken whatever the
// tag says.
Read OurKeys(const std::string& path, IndexKind kind, const std::string& tag,
             const std::string& type) {
  Read read;
  platform::Files files;
  std::optional<IndexFile> file = IndexFile::Open(files, path);
  if (!file) return {"cannot open " + path, {}};
  const IndexLayouts layouts = file->Layouts(kind);
  if (layouts.error != LayoutError::None) return {"layouts: " + layouts.reason, {}};
  for (KeyLayout layout : layouts.layouts) {
    if (kind == IndexKind::Cdx && layout.tagName != tag) continue;
    // Compact nodes leave out the filler at a key's end, blanks in character keys and zero bytes
    // in numbers, so the walk must be told which one to put back. The layout is a copy, so the
    // list it came from stays as it was.
    layout.trailByte = type == "char" ? ' ' : '\0';
    const WalkResult walk = file->Walk(layout, [&](std::string_view key, int64_t record) {
      // The key is a view lent for the call, so its text is stored as a string of its own.
      // Returning true asks for the next key.
      read.entries.emplace_back(AsDumped(layout, key, type), record);
      return true;
    });
    if (walk.status != WalkStatus::Whole) read.problem = "walk: " + walk.reason;
    return read;
  }
  // Reached when no layout carries the tag, or when the file has no layouts at all.
  return {"no tag " + tag, {}};
}

TEST(IndexKeys, SameKeysAndRecordsAsAnIndependentReader) {
  if (!std::filesystem::exists(IndexDump))
    GTEST_SKIP() << IndexDump << " is missing (Debian: libdbd-xbase-perl)";
  struct Case {
    std::string path;
    IndexKind kind;
    std::string tag;
    std::string type;
    // The known number of keys, so that two readers agreeing on an empty or shortened list cannot
    // pass.
    size_t keys;
  };
  // The tag "x" is a placeholder: these kinds hold a single index, but index_dump is given a tag
  // argument in each call.
  std::vector<Case> cases = {
      {FixtureDir() + "CUST.NTX", IndexKind::Ntx, "x", "char", 300},
      {FixtureDir() + "CUSTBAL.NTX", IndexKind::Ntx, "x", "num", 300},
      {FixtureDir() + "CUST.NDX", IndexKind::Ndx, "x", "char", 300},
      {FixtureDir() + "CUSTDATE.NDX", IndexKind::Ndx, "x", "char", 300},
      {FixtureDir() + "CUSTBAL.NDX", IndexKind::Ndx, "x", "num", 300},
  };
  // The FoxPro files are optional; without them the committed files are still compared.
  if (testing::RealWorldMissing().empty()) {
    const std::string fox = testing::RealWorldDir() + "foxprodb/";
    cases.push_back({fox + "calls.CDX", IndexKind::Cdx, "CALL_ID", "num", 16});
    cases.push_back({fox + "calls.CDX", IndexKind::Cdx, "CONTACT_ID", "num", 16});
    cases.push_back({fox + "contacts.CDX", IndexKind::Cdx, "CONTACT_ID", "num", 5});
    cases.push_back({fox + "contacts.CDX", IndexKind::Cdx, "TYPE_ID", "num", 5});
    cases.push_back({fox + "types.CDX", IndexKind::Cdx, "TYPE_ID", "num", 2});
    cases.push_back({fox + "setup.CDX", IndexKind::Cdx, "KEY_NAME", "char", 3});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.tag);
    const Read ours = OurKeys(c.path, c.kind, c.tag, c.type);
    EXPECT_EQ(ours.problem, "");
    EXPECT_EQ(ours.entries.size(), c.keys);
    // Compares the order too, so equal keys must list their records in the same sequence in both
    // readers.
    EXPECT_EQ(ours.entries, Dumped(c.path, c.tag, c.type));
  }
}

TEST(IndexKeys, HeaderValuesOfEachKind) {
  platform::Files files;
  std::optional<IndexFile> ntx = IndexFile::Open(files, FixtureDir() + "CUST.NTX");
  ASSERT_TRUE(ntx);
  const IndexLayouts ntxLayouts = ntx->Layouts(IndexKind::Ntx);
  ASSERT_EQ(ntxLayouts.layouts.size(), 1u);
  EXPECT_EQ(ntxLayouts.layouts[0].expression, "custno");
  EXPECT_EQ(ntxLayouts.layouts[0].keyLength, 8);
  EXPECT_FALSE(ntxLayouts.layouts[0].unique);

  std::optional<IndexFile> ndx = IndexFile::Open(files, FixtureDir() + "CUSTBAL.NDX");
  ASSERT_TRUE(ndx);
  const IndexLayouts ndxLayouts = ndx->Layouts(IndexKind::Ndx);
  ASSERT_EQ(ndxLayouts.layouts.size(), 1u);
  EXPECT_TRUE(ndxLayouts.layouts[0].numeric);
  EXPECT_EQ(ndxLayouts.layouts[0].keyLength, 8);
  EXPECT_EQ(ndxLayouts.layouts[0].expression, "BALANCE");

  // Placed after the NTX and NDX checks, which need only the committed files and so run
  // everywhere.
  TABULON_SKIP_WITHOUT_REAL_WORLD();
  std::optional<IndexFile> cdx =
      IndexFile::Open(files, testing::RealWorldDir() + "foxprodb/contacts.CDX");
  ASSERT_TRUE(cdx);
  const IndexLayouts tags = cdx->Layouts(IndexKind::Cdx);
  // The tags are then checked by position, so their order in the list is part of what is tested.
  ASSERT_EQ(tags.layouts.size(), 2u);
  EXPECT_EQ(tags.layouts[0].tagName, "CONTACT_ID");
  EXPECT_EQ(tags.layouts[0].expression, "contact_id");
  EXPECT_EQ(tags.layouts[1].tagName, "TYPE_ID");
  EXPECT_EQ(tags.layouts[1].expression, "contact_type_id");
  // Four bytes mean an integer key, the case AsDumped tells apart by the key's size.
  EXPECT_EQ(tags.layouts[1].keyLength, 4);
  EXPECT_EQ(tags.layouts[1].forExpression, "");
}

// Pages that cannot be trusted stop the walk with the page's offset, after the keys before.
TEST(IndexKeys, DamagedPagesAreReportedNotFollowed) {
  const std::string golden = testing::ReadFileBytes(FixtureDir() + "CUST.NTX");
  ASSERT_FALSE(golden.empty());
  // The NTX header keeps the root page's offset at byte 4, lowest byte first. Three bytes are
  // enough for any offset below 16 MB.
  const uint32_t root = static_cast<uint8_t>(golden[4]) | static_cast<uint8_t>(golden[5]) << 8 |
                        static_cast<uint8_t>(golden[6]) << 16;
  // An NTX page begins with a two-byte key count, followed by two-byte item offsets counted from
  // the page's start. This gives the file position of the root's first item, whose first four
  // bytes point to its child page.
  auto firstItem = [&](const std::string& bytes) {
    return static_cast<size_t>(root + (static_cast<uint8_t>(bytes[root + 2]) |
                                       static_cast<uint8_t>(bytes[root + 3]) << 8));
  };
  struct Case {
    const char* what;
    // Edits a fresh copy of the golden bytes, so the cases do not add up.
    std::function<void(std::string&)> damage;
    // The exact text expected. The 255 comes from setting the low byte of the root's key count to
    // 0xFF, its high byte being zero.
    const char* reason;
  } cases[] = {
      {"a child pointing at its own page",
       [&](std::string& b) {
         // Writes the root's own offset into the child pointer, lowest byte first, so going down
         // from the root leads back to it.
         const size_t item = firstItem(b);
         for (int i = 0; i < 4; ++i)
           b[item + static_cast<size_t>(i)] = static_cast<char>(root >> (8 * i));
       },
       "the page is reached twice (a loop)"},
      {"a child past the file's end",
       [&](std::string& b) {
         const size_t item = firstItem(b);
         // Sets the pointer's highest byte, which moves it to 0x10000000 or beyond, more than 268
         // million bytes into a far smaller file.
         b[item + 3] = 0x10;
       },
       "a page pointer outside the file or off a page boundary"},
      {"a key count above the page's", [&](std::string& b) { b[root] = static_cast<char>(0xFF); },
       "255 keys, more than the 54 the page holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    std::string bytes = golden;
    c.damage(bytes);
    dir.Write("CUST.NTX", bytes);
    platform::Files files;
    std::optional<IndexFile> file = IndexFile::Open(files, dir / "CUST.NTX");
    ASSERT_TRUE(file);
    // The header is untouched, so the layout is still found and the damage can only show in the
    // walk.
    const IndexLayouts layouts = file->Layouts(IndexKind::Ntx);
    ASSERT_EQ(layouts.layouts.size(), 1u);
    // The callback never asks to stop, so an early end is the walk's own decision.
    const WalkResult walk =
        file->Walk(layouts.layouts[0], [](std::string_view, int64_t) { return true; });
    EXPECT_EQ(walk.status, WalkStatus::Damaged);
    EXPECT_EQ(walk.reason, c.reason);
  }
}

}  // namespace
}  // namespace tabulon::index

namespace tabulon::index {
namespace {

// A table whose keys share prefixes, repeat, end in blanks and go below zero.
std::string KeyedTable(int records) {
  testing::TableBuilder builder;
  // The widths, with the deletion flag, make records of 35 bytes. The comparison test further down
  // patches names by that length, so a change here has to be carried over there.
  builder.AddField("NAME", 'C', 12).AddField("AMOUNT", 'N', 10, 2).AddField("DAY", 'D', 8);
  builder.AddField("COUNT", 'I', 4);
  const char* words[] = {"SMITH", "SMITHSON", "", "JONES", "JONESBURY", "ABBOT", "ZED"};
  for (int i = 1; i <= records; ++i) {
    // Scatters the values without randomness, so each run builds the same table. 1009 is prime, so
    // n takes 1009 different values before it repeats: record 1 gives 856, and so does record
    // 1010.
    const int n = (i * 7919) % 1009;
    char amount[16], day[16];
    // Runs from -625.00 to 635.00, so numeric keys of both signs are sorted. Record 1 gets 445.00.
    std::snprintf(amount, sizeof amount, "%10.2f", (n - 500) * 1.25);
    // Days stop at 28, so the date is valid in every month. Record 1 gets 20060517.
    std::snprintf(day, sizeof day, "%04d%02d%02d", 1990 + n % 30, 1 + n % 12, 1 + n % 28);
    std::string count(4, '\0');
    // Negative for n up to 243, which gives -9. The unsigned form lets the bytes be shifted out
    // lowest first, as the table stores integers.
    const auto value = static_cast<uint32_t>(n * 37 - 9000);
    for (size_t k = 0; k < 4; ++k) count[k] = static_cast<char>(value >> (8 * k));
    std::string name = words[n % 7];
    // Empty names stay blank and multiples of 3 keep the bare word, which yields the repeated
    // keys. Record 1 has a blank name; record 2, with n = 703, gets "JONES3". The longest result
    // has 11 characters and fits the field.
    if (!name.empty() && n % 3) name += std::to_string(n % 50);
    builder.AddRecord({name, amount, day, count});
  }
  return builder.Bytes();
}

// Builds only the 512-byte header of a plain IDX file. The root offset points just behind it,
// where no node exists yet, because the rebuild needs the header's description of the index and
// not its keys.
testing::Bytes PlainIdxBytes(const std::string& expression, uint16_t keyLength, uint8_t options) {
  testing::Bytes b(512, 0);
  testing::PutLe32(b, 0, 512);
  // All bits set means there is no list of free nodes.
  testing::PutLe32(b, 4, 0xFFFFFFFF);
  testing::PutLe32(b, 8, 1024);
  testing::PutLe16(b, 12, keyLength);
  b[14] = options;
  testing::PutText(b, 16, expression);
  return b;
}

// Opens the table anew for each run and rebuilds one index from it. If the table cannot be opened
// or its header read, a default result comes back without the rebuild being called. A small
// sortMemoryBytes forces the sort through temporary files.
RebuildResult Rebuild(const std::string& tablePath, const std::string& indexPath,
                      size_t sortMemoryBytes = DefaultSortMemory) {
  platform::Files files;
  dbf::Table table;
  table.path = tablePath;
  std::optional<platform::File> handle = files.Open(tablePath, platform::OpenMode::Read);
  if (!handle || dbf::ReadTableHead(*handle, table) != dbf::HeadResult::Ok) return {};
  // The header is read through the local handle first; the table then takes over the open file,
  // which the rebuild reads the records from.
  table.handle = std::move(*handle);
  return RebuildIndex(files, indexPath, table, {}, true, {}, {.sortMemoryBytes = sortMemoryBytes});
}

// Indexes of every kind written by the rebuild, from headers without keys: the independent
// reader lists the same keys and records as ours, the check finds them in step with the
// table, and a sort through temporary files writes the same bytes as one in memory.
TEST(IndexRebuild, EveryKindFromItsTable) {
  struct Tag {
    std::string name, expression, type;
    // Patched into the CDX tag headers below, and also used to recognise the 4-byte integers that
    // index_dump prints differently.
    uint16_t keyLength;
  };
  struct Case {
    std::string file;
    testing::Bytes header;
    std::vector<Tag> tags;  // one, unnamed, for an IDX file
  };
  auto compact = [](const std::string& expression, uint16_t keyLength, uint8_t options) {
    return testing::CompactBytes(
        {.root = 1024, .keyLength = keyLength, .options = options, .expression = expression});
  };
  auto cdx = [](const std::vector<Tag>& tags) {
    std::vector<testing::CdxTagSpec> specs;
    for (const Tag& tag : tags) specs.push_back({tag.name, tag.expression, 0x60});
    testing::CdxImage image = testing::CdxBytes(specs);
    // Each tag has a header of its own inside the file, with the key length at byte 12 as in an
    // IDX header.
    for (size_t t = 0; t < tags.size(); ++t)
      testing::PutLe16(image.bytes, image.tagOffsets[t] + 12, tags[t].keyLength);
    return image.bytes;
  };
  // DAY is a date field, yet its FoxPro key is an 8-byte number, hence the type "num".
  const std::vector<Tag> tags = {{"NAME", "UPPER(NAME)", "char", 12},
                                 {"AMOUNT", "AMOUNT", "num", 8},
                                 {"DAY", "DAY", "num", 8},
                                 {"COUNT", "COUNT", "num", 4}};
  const std::vector<Case> cases = {
      {"NAME.NTX",
       testing::NtxBytes({.itemSize = 20, .keyLength = 12, .keyField = "NAME"}),
       {{"", "NAME", "char", 12}}},
      // full interior blocks: the last child's key record reaches past the block's end
      {"NAME.NDX",
       testing::NdxBytes({.keyLength = 12, .maxKeys = 25, .key = "NAME"}),
       {{"", "NAME", "char", 12}}},
      {"PLAIN.IDX", PlainIdxBytes("NAME", 12, 0), {{"", "NAME", "char", 12}}},
      {"PLAINU.IDX", PlainIdxBytes("NAME", 12, 1), {{"", "NAME", "char", 12}}},
      {"NAME.IDX", compact("NAME", 12, 0x20), {{"", "NAME", "char", 12}}},
      {"NAMEU.IDX", compact("NAME", 12, 0x21), {{"", "NAME", "char", 12}}},
      {"AMOUNT.IDX", compact("AMOUNT", 8, 0x20), {{"", "AMOUNT", "num", 8}}},
      {"COUNT.IDX", compact("COUNT", 4, 0x20), {{"", "COUNT", "num", 4}}},
      {"KEYED.CDX", cdx(tags), tags},
  };
  testing::TempDir dir;
  // 1500 records go past the 1009 different values, so the last 491 repeat earlier ones and the
  // numeric and date keys have duplicates as well.
  dir.Write("KEYED.DBF", KeyedTable(1500));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    dir.Write(c.file, c.header);
    const RebuildResult result = Rebuild(dir / "KEYED.DBF", dir / c.file);
    ASSERT_EQ(result.outcome, RebuildResult::Outcome::Written) << result.message;
    for (const Tag& tag : c.tags) {
      SCOPED_TRACE(tag.expression);
      const Read ours = OurKeys(dir / c.file, KindOf(c.file), tag.name, tag.type);
      EXPECT_EQ(ours.problem, "");
      // Only a lower bound, because the unique indexes hold one key for each distinct name and so
      // fewer keys than there are records.
      EXPECT_GT(ours.entries.size(), 50u);
      // the independent reader reads compact nodes in CDX files only
      const bool compactIdx = c.file.ends_with(".IDX") && (c.header[14] & 0x20);
      if (std::filesystem::exists(IndexDump) && !compactIdx) {
        Entries dumped = Dumped(dir / c.file, tag.name.empty() ? "x" : tag.name, tag.type);
        // A copy, since its key texts may be cleared for the comparison.
        Entries expected = ours.entries;
        // it prints negative 4-byte integers as their unsigned bits: the records' order
        // is compared there
        if (tag.keyLength == 4) {
          for (auto* entries : {&dumped, &expected})
            for (auto& entry : *entries) entry.first.clear();
        }
        EXPECT_EQ(expected, dumped);
      }
    }
    // A second directory with the same table and the same bare header, so the two results can be
    // compared byte for byte.
    testing::TempDir sorted;
    sorted.Write("KEYED.DBF", dir.Read("KEYED.DBF"));
    sorted.Write(c.file, c.header);
    // 2048 bytes cannot hold the keys: even the 4-byte ones of COUNT take 6,000 bytes for 1500
    // records.
    ASSERT_EQ(Rebuild(sorted / "KEYED.DBF", sorted / c.file, 2048).outcome,
              RebuildResult::Outcome::Written);
    EXPECT_EQ(sorted.Read(c.file), dir.Read(c.file));
    // The iterator lists hidden files too, so a temporary file left behind by the sort would raise
    // the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sorted.path()),
                            std::filesystem::directory_iterator()),
              3)
        << "only the table, the index and its backup";
  }
  const check::TableReport report = check::CheckTable(platform::Files{}, dir / "KEYED.DBF");
  // The rfind at position 0 is a test for the prefix, so findings about anything but the indexes
  // are let through.
  for (const check::Finding& finding : report.findings)
    EXPECT_NE(finding.code.rfind("index-", 0), 0u) << finding.text;
  // Comes last, so all the checks of our own reader have run by the time the test is marked as
  // skipped.
  if (!std::filesystem::exists(IndexDump))
    GTEST_SKIP() << IndexDump << " is missing (Debian: libdbd-xbase-perl): only our reader ran";
}

// What the rebuild cannot make it refuses with the reason, and writes nothing.
std::vector<std::string> Names(const testing::TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  // Directories are listed in no fixed order, so the names are sorted before they are compared
  // with a literal list.
  std::sort(names.begin(), names.end());
  return names;
}

// The keys' writing shows its progress after the table's reading, and Esc there leaves the
// old index as it was with no new file beside it.
TEST(IndexRebuild, EscWhileTheKeysAreWrittenLeavesTheOldIndex) {
  testing::TempDir dir;
  // Enough records for the key writing to report more than once, at 4,096 and 8,192, before its
  // last call.
  dir.Write("KEYED.DBF", KeyedTable(10'000));
  const testing::Bytes header =
      testing::CompactBytes({.root = 1024, .keyLength = 12, .options = 0x20, .expression = "NAME"});
  const std::string old(header.begin(), header.end());
  // The number of the progress call that answers with a stop. Call 1 belongs to the table's
  // reading, so 2 and 3 fall into the writing of keys. 0 matches no call, as the count is at least
  // 1 by then, and lets the rebuild finish.
  for (int stopAt : {2, 3, 0}) {
    SCOPED_TRACE(stopAt);
    dir.Write("NAME.IDX", old);
    // Clears the backup so that each round starts from the same two files; removing a name that
    // does not exist is no error.
    std::filesystem::remove(dir / "NAME.IDX.BAK");
    platform::Files files;
    dbf::Table table;
    table.path = dir / "KEYED.DBF";
    std::optional<platform::File> handle = files.Open(table.path, platform::OpenMode::Read);
    ASSERT_TRUE(handle && dbf::ReadTableHead(*handle, table) == dbf::HeadResult::Ok);
    table.handle = std::move(*handle);
    std::vector<std::pair<int64_t, int64_t>> calls;
    const RebuildResult result =
        RebuildIndex(files, dir / "NAME.IDX", table, {}, true, [&](int64_t done, int64_t total) {
          calls.emplace_back(done, total);
          return static_cast<int>(calls.size()) != stopAt;
        });
    if (stopAt != 0) {
      EXPECT_EQ(result.outcome, RebuildResult::Outcome::Stopped);
      EXPECT_TRUE(dir.Read("NAME.IDX") == old) << "the old index as it was";
      // Neither a backup nor a temporary file may appear, so nothing is put in place before the
      // keys are complete.
      EXPECT_EQ(Names(dir), (std::vector<std::string>{"KEYED.DBF", "NAME.IDX"}));
    } else {
      ASSERT_EQ(result.outcome, RebuildResult::Outcome::Written) << result.message;
      // the records read in one block, then the keys every 4,096 and at the last
      EXPECT_EQ(calls, (std::vector<std::pair<int64_t, int64_t>>{
                           {10'000, 10'000}, {4096, 10'000}, {8192, 10'000}, {10'000, 10'000}}));
    }
  }
}

// The new file is held, locked, until it is in place: another run clearing the hidden
// temporaries of killed runs in that moment leaves it alone.
TEST(IndexRebuild, TheNewFileOutlivesAClearingOfLeftoversWhileItIsRenamed) {
  testing::TempDir dir;
  dir.Write("KEYED.DBF", KeyedTable(50));
  const testing::Bytes header =
      testing::CompactBytes({.root = 1024, .keyLength = 12, .options = 0x20, .expression = "NAME"});
  dir.Write("NAME.IDX", std::string(header.begin(), header.end()));
  platform::Files files;
  dbf::Table table;
  table.path = dir / "KEYED.DBF";
  std::optional<platform::File> handle = files.Open(table.path, platform::OpenMode::Read);
  ASSERT_TRUE(handle && dbf::ReadTableHead(*handle, table) == dbf::HeadResult::Ok);
  table.handle = std::move(*handle);
  bool cleared = false;
  // The hook sees each file call before it is carried out, and its 0 lets the call go ahead. At
  // the first rename the new file is complete but still under its temporary name, the moment a
  // clearing could take it.
  files.SetFaultHook([&](platform::FileCall call, const std::string&) {
    if (call == platform::FileCall::Rename && !cleared) {
      cleared = true;
      // A separate Files object plays the other run; it has no hook, so its own calls do not come
      // back here.
      platform::Files().RemoveLeftovers(dir.path());
    }
    return 0;
  });
  const RebuildResult result = RebuildIndex(files, dir / "NAME.IDX", table, {}, true);
  // The hook refers to local variables, so it is taken off once the rebuild is over.
  files.SetFaultHook({});
  // Without a rename the hook would have done nothing and the checks below would prove nothing.
  EXPECT_TRUE(cleared);
  ASSERT_EQ(result.outcome, RebuildResult::Outcome::Written) << result.message;
  // The index is not unique, so each of the 50 records has its key, repeated and blank names
  // included.
  EXPECT_EQ(result.keys, 50);
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"KEYED.DBF", "NAME.IDX", "NAME.IDX.BAK"}));
}

TEST(IndexRebuild, RefusesKeysItCannotMake) {
  struct Case {
    std::string file;
    testing::Bytes header;
    // The whole message is compared, so the wording and the quoted condition or tag name are part
    // of the test. In the CDX case the first tag could be built, but one that cannot refuses the
    // whole file.
    std::string message;
  } cases[] = {
      {"FOR.IDX",
       testing::CompactBytes({.keyLength = 12,
                              .options = 0x28,
                              .forLength = 8,
                              .expression = "NAME",
                              .forExpression = "COUNT>0"}),
       "it has a FOR condition (COUNT>0)"},
      {"DOWN.IDX", testing::CompactBytes({.keyLength = 12, .order = 1, .expression = "NAME"}),
       "its keys are in descending order"},
      {"TAGS.CDX", testing::CdxBytes({{"NAME", "NAME", 0x60}, {"ODD", "VAL(NAME)", 0x60}}).bytes,
       "tag ODD: the function VAL() is not read here"},
  };
  testing::TempDir dir;
  dir.Write("KEYED.DBF", KeyedTable(20));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    dir.Write(c.file, c.header);
    const RebuildResult result = Rebuild(dir / "KEYED.DBF", dir / c.file);
    EXPECT_EQ(result.outcome, RebuildResult::Outcome::Refused);
    EXPECT_EQ(result.message, c.message);
    // The header still has its exact bytes, so the refusal came before any writing.
    EXPECT_EQ(dir.Read(c.file), testing::AsString(c.header));
    EXPECT_FALSE(dir.Exists(c.file + ".BAK"));
  }
}

// The real FoxPro tags rebuilt list exactly the keys of the originals, which are in step.
TEST(IndexRebuild, RealCdxTagsKeepTheirKeys) {
  TABULON_SKIP_WITHOUT_REAL_WORLD();
  testing::TempDir dir;
  const std::string fox = testing::RealWorldDir() + "foxprodb/";
  // Works on copies of the whole directory, so the originals stay untouched and the database
  // container lies beside its tables.
  for (const auto& entry : std::filesystem::directory_iterator(fox))
    std::filesystem::copy(entry.path(), dir / entry.path().filename().string());
  platform::Files files;
  for (const char* table : {"calls", "contacts", "setup", "types"}) {
    SCOPED_TRACE(table);
    const std::string cdx = dir / (std::string(table) + ".CDX");
    // Collects each tag's name with its raw key bytes and records, in file order. A file that does
    // not open gives an empty list, which the check after the first call catches.
    auto keys = [&](const std::string& path) {
      std::vector<std::pair<std::string, Entries>> all;
      std::optional<IndexFile> file = IndexFile::Open(files, path);
      if (!file) return all;
      for (const KeyLayout& layout : file->Layouts(IndexKind::Cdx).layouts) {
        all.emplace_back(layout.tagName, Entries{});
        file->Walk(layout, [&](std::string_view key, int64_t record) {
          all.back().second.emplace_back(std::string(key), record);
          return true;
        });
      }
      return all;
    };
    const auto before = keys(cdx);
    ASSERT_FALSE(before.empty());
    dbf::Table opened;
    opened.path = dir / (std::string(table) + ".dbf");
    std::optional<platform::File> handle = files.Open(opened.path, platform::OpenMode::Read);
    ASSERT_TRUE(handle && dbf::ReadTableHead(*handle, opened) == dbf::HeadResult::Ok);
    opened.handle = std::move(*handle);
    // The container supplies the long field names. Key expressions use them, as in
    // contact_type_id, which is longer than the 10 characters a table header can hold.
    const RebuildResult result = RebuildIndex(
        files, cdx, opened, dbf::ContainerFieldNames(files, opened.handle, opened), true);
    ASSERT_EQ(result.outcome, RebuildResult::Outcome::Written) << result.message;
    EXPECT_EQ(keys(cdx), before);
    // The backup must list the old keys too, which shows that it is the former index and not a
    // copy of the new one.
    EXPECT_EQ(keys(cdx + ".BAK"), before);
  }
}

}  // namespace
}  // namespace tabulon::index

namespace tabulon::index {
namespace {

// Makes a tally comparable with EXPECT_EQ, by its count as well as by the records it lists.
std::pair<int64_t, std::vector<int64_t>> Tally(const RecordTally& tally) {
  return {tally.count, tally.records};
}

// The comparison's findings do not depend on whether its sorts stayed in memory.
TEST(IndexComparison, SameFindingsThroughTemporaryFiles) {
  testing::TempDir dir;
  std::string table = KeyedTable(400);
  dir.Write("KEYED.DBF", table);
  for (const char* name : {"NAME.IDX", "NAMEU.IDX"})
    dir.Write(name, testing::CompactBytes({.root = 1024,
                                           .keyLength = 12,
                                           .options = uint8_t(name[4] == 'U' ? 0x21 : 0x20),
                                           .expression = "NAME"}));
  // Both indexes are built from the unchanged table; the names are altered only afterwards, which
  // puts the indexes out of step.
  ASSERT_EQ(Rebuild(dir / "KEYED.DBF", dir / "NAME.IDX").outcome, RebuildResult::Outcome::Written);
  ASSERT_EQ(Rebuild(dir / "KEYED.DBF", dir / "NAMEU.IDX").outcome, RebuildResult::Outcome::Written);
  // names changed behind the indexes' backs: a new value, one another record holds, blanks
  const size_t headerLength = static_cast<uint8_t>(table[8]) | static_cast<uint8_t>(table[9]) << 8;
  // The deletion flag and the four field widths of KeyedTable.
  const size_t recordLength = 1 + 12 + 10 + 8 + 4;
  // Records count from 1 and the name follows the deletion flag, so record 5 has its name at
  // headerLength + 4 * 35 + 1. Each value is filled with blanks to exactly 12 characters, which
  // keeps the table's length.
  for (auto [record, name] : {std::pair{5, "AAAA"}, {9, "SMITH"}, {120, ""}, {121, "ZZZZ"}})
    table.replace(headerLength + static_cast<size_t>(record - 1) * recordLength + 1, 12,
                  (std::string(name) + std::string(12, ' ')).substr(0, 12));
  dir.Write("KEYED.DBF", table);

  platform::Files files;
  dbf::Table opened;
  std::optional<platform::File> handle = files.Open(dir / "KEYED.DBF", platform::OpenMode::Read);
  ASSERT_TRUE(handle && dbf::ReadTableHead(*handle, opened) == dbf::HeadResult::Ok);
  opened.handle = std::move(*handle);
  for (const char* name : {"NAME.IDX", "NAMEU.IDX"}) {
    SCOPED_TRACE(name);
    std::optional<IndexFile> file = IndexFile::Open(files, dir / name);
    ASSERT_TRUE(file);
    const KeyLayout layout = file->Layouts(IndexKind::Idx).layouts.at(0);
    const IndexComparison inMemory = CompareIndex(*file, layout, opened, {});
    // With 256 bytes the 400 keys of 12 bytes cannot stay in memory, so this run has to use
    // temporary files.
    const IndexComparison sorted = CompareIndex(*file, layout, opened, {}, {}, 256);
    EXPECT_EQ(inMemory.verdict, IndexComparison::Verdict::OutOfStep);
    // Makes sure the altered names were noticed, since two comparisons that found nothing would
    // also agree. A change may count as missing or as different, so the sum is tested.
    EXPECT_GT(inMemory.missing.count + inMemory.different.count, 0);
    EXPECT_EQ(sorted.verdict, inMemory.verdict);
    EXPECT_EQ(sorted.keys, inMemory.keys);
    EXPECT_EQ(Tally(sorted.missing), Tally(inMemory.missing));
    EXPECT_EQ(Tally(sorted.extra), Tally(inMemory.extra));
    EXPECT_EQ(Tally(sorted.different), Tally(inMemory.different));
    EXPECT_EQ(Tally(sorted.order), Tally(inMemory.order));
    EXPECT_EQ(ComparisonLine(sorted), ComparisonLine(inMemory));
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            5)
      << "only the table, the indexes and their backups";
}

}  // namespace
}  // namespace tabulon::index
