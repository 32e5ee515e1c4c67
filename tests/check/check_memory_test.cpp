// The checker on tables held in memory, as the fuzz targets give them to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "check/report.h"
#include "check/table_check.h"
#include "platform/files.h"
#include "platform/memory_files.h"
#include "support/temp_dir.h"

namespace tabulon::check {
namespace {

// The checker reads the sample tables, their memo and index files alike from either.
TEST(MemoryFiles, CheckerReportsTheSameAsFromDisk) {
  const std::string examples = std::string(TABULON_SOURCE_DIR) + "/examples";
  platform::MemoryFiles memory;
  std::vector<std::string> tables;
  for (const auto& entry : std::filesystem::directory_iterator(examples)) {
    const std::string path = entry.path().string();
    memory.Put(path, testing::ReadFileBytes(path));
    if (entry.path().extension() == ".DBF") tables.push_back(path);
  }
  ASSERT_GE(tables.size(), 5u);
  const platform::Files disk;
  const platform::Files held(memory);
  for (const std::string& table : tables) {
    const TableReport fromDisk = CheckTable(disk, table);
    const TableReport fromMemory = CheckTable(held, table);
    EXPECT_EQ(TextLines(fromMemory), TextLines(fromDisk));
    EXPECT_EQ(JsonLine(fromMemory), JsonLine(fromDisk));
  }
}

}  // namespace
}  // namespace tabulon::check
