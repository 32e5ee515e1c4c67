// Any bytes as a level-7 table: byte 0 is made a level-7 version byte, then the table is
// loaded with both checks, and the records that loaded are read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dbf/format.h"
#include "dbf/memo.h"
#include "dbf/record_access.h"
#include "fuzz_support.h"
#include "platform/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tabulon;
  if (size == 0) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  bytes[0] = (bytes[0] & 1) ? 0x8C : 0x04;
  fuzz::InputFiles& input = fuzz::FreshInputFiles();
  const std::string path = "/input/fuzz.dbf";
  auto opened = fuzz::PutAndOpen(input, path, bytes.data(), bytes.size(), platform::OpenMode::Read);
  if (!opened) return 0;

  dbf::Table table;
  table.path = path;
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
  const int64_t count = table.header.recordCount();
  for (int64_t n : {int64_t{1}, count}) {
    if (n < 1 || dbf::ReadRecord(table, n) != 0) continue;
    for (int i = 1; i <= table.fieldCount(); ++i) {
      (void)dbf::FieldBytes(table, i);
      // the memo file looked for beside the table is never there
      (void)dbf::MemoMessage(dbf::ReadMemo(input.files, table, i), table);
    }
  }
  return 0;
}
