#include "index/key_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/temp_dir.h"

namespace tabulon::index {
namespace {

// Sorted in memory, through a few runs and through more runs than one merge takes, the
// entries come out as std::sort puts them, the distinct ones first of their prefix, and
// no temporary file stays behind.
TEST(KeySorter, SameOrderInMemoryAndThroughTemporaryFiles) {
  std::vector<std::string> entries;
  for (uint32_t i = 0; i < 3000; ++i) {
    const uint32_t key = (i * 2654435761u) % 701;  // repeats, out of order
    std::string entry = std::to_string(key % 7) + std::string(4, static_cast<char>('a' + key % 26));
    entry.resize(6, ' ');
    for (int shift = 24; shift >= 0; shift -= 8) entry += static_cast<char>(i >> shift);
    entries.push_back(entry);
  }
  std::vector<std::string> sorted = entries;
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::string> distinct;
  for (const std::string& entry : sorted)
    if (distinct.empty() || distinct.back().compare(0, 6, entry, 0, 6) != 0)
      distinct.push_back(entry);

  struct Case {
    size_t memory;
    int runsAtLeast;
  } cases[] = {{size_t{1} << 20, 0}, {20000, 3}, {600, 100}};
  platform::Files files;
  for (const Case& c : cases) {
    for (size_t prefix : {size_t{0}, size_t{6}}) {
      SCOPED_TRACE("memory " + std::to_string(c.memory) + ", distinct " + std::to_string(prefix));
      testing::TempDir dir;
      {
        KeySorter sorter(files, dir / "KEYS.IDX", 10, c.memory);
        for (const std::string& entry : entries) ASSERT_TRUE(sorter.Add(entry)) << sorter.error();
        ASSERT_TRUE(sorter.Finish(prefix)) << sorter.error();
        EXPECT_GE(sorter.runsWritten(), c.runsAtLeast);
        const std::vector<std::string>& expected = prefix ? distinct : sorted;
        EXPECT_EQ(sorter.count(), static_cast<int64_t>(expected.size()));
        std::vector<std::string> out;
        for (std::string_view entry; sorter.Next(entry);) out.emplace_back(entry);
        EXPECT_EQ(sorter.error(), "");
        EXPECT_EQ(out, expected);
      }
      EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
  }
}

}  // namespace
}  // namespace tabulon::index

namespace tabulon::index {
namespace {

// Beside an index whose directory takes no file, the runs go to TMPDIR.
TEST(KeySorter, RunsInTmpdirWhenTheIndexDirectoryTakesNone) {
  testing::TempDir dir;
  platform::Files files;
  KeySorter sorter(files, dir / "gone/KEYS.IDX", 4, 64);
  for (int i = 100; i > 0; --i) ASSERT_TRUE(sorter.Add(std::to_string(1000 + i))) << sorter.error();
  ASSERT_TRUE(sorter.Finish()) << sorter.error();
  EXPECT_GT(sorter.runsWritten(), 1);
  std::string_view entry;
  ASSERT_TRUE(sorter.Next(entry));
  EXPECT_EQ(entry, "1001");
}

}  // namespace
}  // namespace tabulon::index
