// Any bytes as a table file: loading, both checks, and record access on what loaded.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "dbf/checked_writer.h"
#include "dbf/format.h"
#include "dbf/record_access.h"
#include "fuzz_support.h"
#include "platform/files.h"

// The stages run in the order the table's state needs: the head, the layout computed from it, the
// record reads, and last the writers, which may change the file those reads rely on.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tabulon;
  fuzz::InputFiles& input = fuzz::FreshInputFiles();
  const std::string path = "/input/fuzz.dbf";
  // open for reading and writing: the writers below use the handle
  auto opened = fuzz::PutAndOpen(input, path, data, size, platform::OpenMode::ReadWrite);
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

  const int sum = dbf::ComputeLayout(table);
  (void)dbf::CheckRecordLength(table, sum);
  (void)dbf::CheckFileSize(table.handle, table, "FUZZ.DBF");
  for (int i = 1; i <= table.fieldCount(); ++i) {
    (void)dbf::FieldName(table, i);
    (void)dbf::DisplayName(table.field(i));
  }
  (void)dbf::DateDisplay(table.header);

  const int64_t count = table.header.recordCount();
  (void)dbf::RecordPosition(table, count);
  (void)dbf::RecordPosition(table, count + 1);
  // The first two records, the last one and the one past it. An empty table makes this 1, 2, 0 and
  // 1, so numbers outside the file are asked for too, and a failed read just moves on to the next.
  for (int64_t n : {int64_t{1}, int64_t{2}, count, count + 1}) {
    if (dbf::ReadRecord(table, n) != 0) continue;
    for (int i = 1; i <= table.fieldCount(); ++i) {
      (void)dbf::FieldBytes(table, i);
      (void)dbf::FieldBytes(table, i, table.field(i).displayWidth());
    }
  }

  // The writers, near the start of the file so that it stays small.
  if (!table.fieldCount())
    dbf::BlankRecord(table);
  else
    dbf::PutFieldBytes(table, table.fieldCount(), "fuzz");
  {
    dbf::CheckedWriter writer(table);
    // Each write waits for the check of its own record number. The bytes written are the buffer
    // the reads left, as changed just before this block.
    if (writer.Check(1) == dbf::ChangeCheck::Allowed) (void)writer.Write(1, 1, table.record);
    if (writer.Check(2) == dbf::ChangeCheck::Allowed) (void)writer.Write(2, 1, "*");
    // Finish gets 2 at most, however many records the header claims.
    if (writer.Begin(dbf::CheckedWriter::Locking::Whole) == dbf::ChangeCheck::Allowed)
      (void)writer.Finish(std::min<int64_t>(writer.held(), 2));
  }
  (void)dbf::CheckFileSize(table.handle, table, "FUZZ.DBF");
  return 0;
}
