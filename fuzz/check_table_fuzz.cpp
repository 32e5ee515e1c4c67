// Any bytes as a table and the memo file beside it: the whole per-table check, both
// reports, and the count fix applied to the table.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "check/count_fix.h"
#include "check/report.h"
#include "check/table_check.h"
#include "fuzz_support.h"
#include "platform/files.h"

// Byte 0 chooses the memo file (bit 0: one is there, bit 1: .FPT rather than .DBT); with
// one, bytes 1-2 (little-endian) say how many of the bytes after them are the table's,
// the rest being the memo file's; without, all bytes after byte 0 are the table.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tabulon;
  fuzz::InputFiles& input = fuzz::FreshInputFiles();
  const uint8_t choice = size > 0 ? data[0] : 0;
  const bool memo = (choice & 1) != 0 && size >= 3;
  const size_t skip = memo ? 3 : std::min<size_t>(size, 1);
  const uint8_t* body = data + skip;
  const size_t rest = size - skip;
  const size_t tableSize =
      memo ? std::min<size_t>(rest, static_cast<size_t>(data[1] | data[2] << 8)) : rest;

  const std::string table = "/input/T.DBF";
  input.memory.Put(table, body, tableSize);
  if (memo)
    input.memory.Put((choice & 2) ? "/input/T.FPT" : "/input/T.DBT", body + tableSize,
                     rest - tableSize);

  const check::TableReport report = check::CheckTable(input.files, table);
  (void)check::TextLines(report);
  (void)check::JsonLine(report);
  if (report.countFix) {
    (void)check::FixText(*report.countFix);
    const check::FixResult fix = check::ApplyCountFix(input.files, table, *report.countFix);
    if (fix.applied) {
      (void)check::RestoreCommand(table, fix.savedPath, report.countFix->headerLength);
      // once fixed, the count agrees with the file: no second fix is offered
      if (check::CheckTable(input.files, table).countFix) __builtin_trap();
    }
  }
  return 0;
}
