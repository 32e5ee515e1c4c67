// Any bytes as a table and the memo file beside it: the whole per-table check, both
// reports, and the count fix applied to the scratch copy.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "check/count_fix.h"
#include "check/report.h"
#include "check/table_check.h"
#include "platform/files.h"

namespace {

using namespace tabulon;

// One scratch directory for the whole run, removed at exit.
struct Scratch {
  Scratch() {
    std::random_device random;
    directory =
        std::filesystem::temp_directory_path() / ("check_table_fuzz-" + std::to_string(random()));
    std::filesystem::create_directories(directory);
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }
  std::string Path(const char* name) const { return (directory / name).string(); }
  std::filesystem::path directory;
  platform::Files files;
};

Scratch& TheScratch() {
  static Scratch scratch;
  return scratch;
}

bool Write(const platform::Files& files, const std::string& path, const uint8_t* data,
           size_t size) {
  auto created = files.Create(path);
  if (!created) return false;
  return size == 0 ||
         created->WriteAt(0, data, static_cast<int64_t>(size)) == static_cast<int64_t>(size);
}

}  // namespace

// Byte 0 chooses the memo file (bit 0: one is there, bit 1: .FPT rather than .DBT); with
// one, bytes 1-2 (little-endian) say how many of the bytes after them are the table's,
// the rest being the memo file's; without, all bytes after byte 0 are the table.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Scratch& scratch = TheScratch();
  const uint8_t choice = size > 0 ? data[0] : 0;
  const bool memo = (choice & 1) != 0 && size >= 3;
  const size_t skip = memo ? 3 : std::min<size_t>(size, 1);
  const uint8_t* body = data + skip;
  const size_t rest = size - skip;
  const size_t tableSize =
      memo ? std::min<size_t>(rest, static_cast<size_t>(data[1] | data[2] << 8)) : rest;

  std::error_code ignored;
  for (const char* name : {"T.DBT", "T.FPT", "T.DBF.hdr"})
    std::filesystem::remove(scratch.Path(name), ignored);
  const std::string table = scratch.Path("T.DBF");
  if (!Write(scratch.files, table, body, tableSize)) return 0;
  if (memo && !Write(scratch.files, scratch.Path((choice & 2) ? "T.FPT" : "T.DBT"),
                     body + tableSize, rest - tableSize))
    return 0;

  const check::TableReport report = check::CheckTable(scratch.files, table);
  (void)check::TextLines(report);
  (void)check::JsonLine(report);
  if (report.countFix) {
    (void)check::FixText(*report.countFix);
    const check::FixResult fix = check::ApplyCountFix(scratch.files, table, *report.countFix);
    if (fix.applied) {
      (void)check::RestoreCommand(table, fix.savedPath, report.countFix->headerLength);
      // once fixed, the count agrees with the file: no second fix is offered
      if (check::CheckTable(scratch.files, table).countFix) __builtin_trap();
    }
  }
  return 0;
}
