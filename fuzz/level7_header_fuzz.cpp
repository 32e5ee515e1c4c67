// Any bytes as a level-7 table: byte 0 is made a level-7 version byte, then the table is
// loaded with both checks, and the records that loaded are read.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "dbf/format.h"
#include "dbf/memo.h"
#include "dbf/record_access.h"
#include "platform/files.h"

namespace {

using namespace tabulon;

// One scratch file for the whole run, removed at exit.
struct Scratch {
  Scratch() {
    std::random_device random;
    path = (std::filesystem::temp_directory_path() /
            ("level7_header_fuzz-" + std::to_string(random()) + ".dbf"))
               .string();
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  std::string path;
  platform::Files files;
};

Scratch& TheScratch() {
  static Scratch scratch;
  return scratch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  bytes[0] = (bytes[0] & 1) ? 0x8C : 0x04;
  Scratch& scratch = TheScratch();
  auto created = scratch.files.Create(scratch.path);
  if (!created) return 0;
  const auto length = static_cast<int64_t>(bytes.size());
  if (created->WriteAt(0, bytes.data(), length) != length) return 0;
  created->Close();

  dbf::Table table;
  table.path = scratch.path;
  auto opened = scratch.files.Open(scratch.path, platform::OpenMode::Read);
  if (!opened) return 0;
  table.handle = std::move(*opened);
  const dbf::HeadResult result = dbf::ReadTableHead(table.handle, table);
  if (result == dbf::HeadResult::Refused) {
    (void)dbf::RefusalText(table);
    return 0;
  }
  if (result != dbf::HeadResult::Ok) return 0;
  if (!table.longNames.empty() && table.longNames.size() != table.fields.size()) __builtin_trap();

  const int sum = dbf::ComputeLayout(table);
  (void)dbf::CheckRecordLength(table, sum);
  (void)dbf::CheckFileSize(table.handle, table, "FUZZ.DBF");
  for (int i = 1; i <= table.fieldCount(); ++i) {
    if (dbf::FieldName(table, i).size() > 32) __builtin_trap();
    (void)dbf::DisplayName(table.field(i));
  }
  const int32_t count = table.header.recordCount();
  for (int32_t n : {int32_t{1}, count}) {
    if (n < 1 || dbf::ReadRecord(table, n) != 0) continue;
    for (int i = 1; i <= table.fieldCount(); ++i) {
      (void)dbf::FieldBytes(table, i);
      // the memo file looked for beside the scratch table is never there
      (void)dbf::MemoMessage(dbf::ReadMemo(scratch.files, table, i), table);
    }
  }
  return 0;
}
