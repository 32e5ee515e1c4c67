#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "support/temp_dir.h"

namespace tabulon::platform {
namespace {

// Only regular files open: a FIFO named like a table or a memo file must not hold the
// program until some writer comes.
TEST(Files, OnlyRegularFilesOpen) {
  testing::TempDir dir;
  dir.Write("T.DBF", "bytes");
  ASSERT_EQ(::mkfifo((dir / "F.DBT").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "D.DBF");
  Files files;
  struct Case {
    const char* name;
    int error;
  } cases[] = {{"T.DBF", 0}, {"F.DBT", ENXIO}, {"D.DBF", EISDIR}, {"NONE.DBF", ENOENT}};
  for (const Case& c : cases) {
    for (OpenMode mode : {OpenMode::Read, OpenMode::ReadWrite}) {
      int error = 0;
      const std::optional<File> file = files.Open(dir / c.name, mode, &error);
      EXPECT_EQ(file.has_value(), c.error == 0) << c.name;
      if (c.error != 0) {
        EXPECT_EQ(error, c.error) << c.name;
      }
    }
  }
  // a regular file reads and writes as usual once open
  std::optional<File> file = files.Open(dir / "T.DBF", OpenMode::ReadWrite);
  ASSERT_TRUE(file);
  char byte = 0;
  EXPECT_EQ(file->ReadAt(1, &byte, 1), 1);
  EXPECT_EQ(byte, 'y');
  EXPECT_EQ(file->WriteAt(0, "B", 1), 1);
  EXPECT_EQ(dir.Read("T.DBF"), "Bytes");
}

}  // namespace
}  // namespace tabulon::platform
