// The key reader against an independent one (index_dump of libdbd-xbase-perl) on indexes
// written by other programs: libxbase64's NTX and NDX (the committed golden files) and
// the real FoxPro CDX files.
#include "index/index_keys.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <utility>

#include "index/index_fixtures.h"
#include "support/child_process.h"
#include "support/real_world.h"
#include "support/temp_dir.h"

namespace tabulon::index {
namespace {

constexpr const char* IndexDump = "/usr/bin/index_dump";

using Entries = std::vector<std::pair<std::string, int64_t>>;

std::string FixtureDir() {
  return std::string(TABULON_SOURCE_DIR) + "/tests/index/fixtures/";
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

// index_dump's lines "KEY RECORD", the key as it prints it.
Entries Dumped(const std::string& path, const std::string& tag, const std::string& type) {
  const testing::ChildRun run = testing::RunChild({IndexDump, "--type=" + type, path, tag});
  Entries entries;
  std::istringstream lines(run.out);
  for (std::string text; std::getline(lines, text);) {
    const size_t blank = text.rfind(' ');
    if (blank == std::string::npos) continue;
    entries.emplace_back(Trimmed(text.substr(0, blank)), std::stoll(text.substr(blank + 1)));
  }
  return entries;
}

std::string AsDumped(const KeyLayout& layout, std::string_view key, const std::string& type) {
  char text[64];
  if (type == "char") return Trimmed(std::string(key));
  if (layout.tree == TreeLayout::Ndx) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
      bits = bits << 8 | static_cast<uint8_t>(key[static_cast<size_t>(i)]);
    std::snprintf(text, sizeof text, "%.15g", std::bit_cast<double>(bits));
    return text;
  }
  if (layout.tree == TreeLayout::Ntx) {
    std::snprintf(text, sizeof text, "%.15g", std::strtod(std::string(key).c_str(), nullptr));
    return text;
  }
  uint64_t bits = 0;
  for (char c : key) bits = bits << 8 | static_cast<uint8_t>(c);
  if (key.size() == 4) {
    std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(bits ^ 0x80000000u));
    return text;
  }
  bits = (bits >> 63) ? bits & ~(uint64_t{1} << 63) : ~bits;
  std::snprintf(text, sizeof text, "%.15g", std::bit_cast<double>(bits));
  return text;
}

struct Read {
  std::string problem;  // empty when the walk went through
  Entries entries;
};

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
    layout.trailByte = type == "char" ? ' ' : '\0';
    const WalkResult walk = file->Walk(layout, [&](std::string_view key, int64_t record) {
      read.entries.emplace_back(AsDumped(layout, key, type), record);
      return true;
    });
    if (walk.status != WalkStatus::Whole) read.problem = "walk: " + walk.reason;
    return read;
  }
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
    size_t keys;
  };
  std::vector<Case> cases = {
      {FixtureDir() + "CUST.NTX", IndexKind::Ntx, "x", "char", 300},
      {FixtureDir() + "CUSTBAL.NTX", IndexKind::Ntx, "x", "num", 300},
      {FixtureDir() + "CUST.NDX", IndexKind::Ndx, "x", "char", 300},
      {FixtureDir() + "CUSTDATE.NDX", IndexKind::Ndx, "x", "char", 300},
      {FixtureDir() + "CUSTBAL.NDX", IndexKind::Ndx, "x", "num", 300},
  };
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

  TABULON_SKIP_WITHOUT_REAL_WORLD();
  std::optional<IndexFile> cdx =
      IndexFile::Open(files, testing::RealWorldDir() + "foxprodb/contacts.CDX");
  ASSERT_TRUE(cdx);
  const IndexLayouts tags = cdx->Layouts(IndexKind::Cdx);
  ASSERT_EQ(tags.layouts.size(), 2u);
  EXPECT_EQ(tags.layouts[0].tagName, "CONTACT_ID");
  EXPECT_EQ(tags.layouts[0].expression, "contact_id");
  EXPECT_EQ(tags.layouts[1].tagName, "TYPE_ID");
  EXPECT_EQ(tags.layouts[1].expression, "contact_type_id");
  EXPECT_EQ(tags.layouts[1].keyLength, 4);
  EXPECT_EQ(tags.layouts[1].forExpression, "");
}

// Pages that cannot be trusted stop the walk with the page's offset, after the keys before.
TEST(IndexKeys, DamagedPagesAreReportedNotFollowed) {
  const std::string golden = testing::ReadFileBytes(FixtureDir() + "CUST.NTX");
  ASSERT_FALSE(golden.empty());
  const uint32_t root = static_cast<uint8_t>(golden[4]) | static_cast<uint8_t>(golden[5]) << 8 |
                        static_cast<uint8_t>(golden[6]) << 16;
  auto firstItem = [&](const std::string& bytes) {
    return static_cast<size_t>(root + (static_cast<uint8_t>(bytes[root + 2]) |
                                       static_cast<uint8_t>(bytes[root + 3]) << 8));
  };
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* reason;
  } cases[] = {
      {"a child pointing at its own page",
       [&](std::string& b) {
         const size_t item = firstItem(b);
         for (int i = 0; i < 4; ++i)
           b[item + static_cast<size_t>(i)] = static_cast<char>(root >> (8 * i));
       },
       "the page is reached twice (a loop)"},
      {"a child past the file's end",
       [&](std::string& b) {
         const size_t item = firstItem(b);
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
    const IndexLayouts layouts = file->Layouts(IndexKind::Ntx);
    ASSERT_EQ(layouts.layouts.size(), 1u);
    const WalkResult walk =
        file->Walk(layouts.layouts[0], [](std::string_view, int64_t) { return true; });
    EXPECT_EQ(walk.status, WalkStatus::Damaged);
    EXPECT_EQ(walk.reason, c.reason);
  }
}

}  // namespace
}  // namespace tabulon::index
