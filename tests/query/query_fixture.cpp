/*
 * Writes a built table to disk and loads it through the fixture's own file layer, so hooks set
 * later see the calls made on it. Flags are read back from the file, not from the loaded table.
 */
#include "query/query_fixture.h"

#include <gtest/gtest.h>

#include <memory>

#include "dbf/format.h"

namespace tabulon::testing {

OpenTable::OpenTable(const TableBuilder& builder, platform::OpenMode mode) {
  original = builder.Bytes();
  dir.Write("T.DBF", original);
  table.path = dir / "T.DBF";
  std::optional<platform::File> file = files.Open(table.path, mode);
  EXPECT_TRUE(file.has_value());
  // EXPECT only records the failure, so the constructor has to leave by itself before the empty
  // optional is dereferenced.
  if (!file) return;
  EXPECT_EQ(dbf::ReadTableHead(*file, table), dbf::HeadResult::Ok);
  dbf::ComputeLayout(table);
  table.handle = std::move(*file);
}

query::QueryContext OpenTable::Context(int blockRecords) {
  query::QueryContext context{.ui = ui, .table = table, .undo = undo};
  // Zero keeps the context's default block size; 4 records of 11 bytes give 44.
  if (blockRecords > 0)
    context.blockBytes =
        static_cast<size_t>(blockRecords) * static_cast<size_t>(table.header.recordLength());
  return context;
}

std::string OpenTable::Flags() const {
  const std::string bytes = FileBytes();
  std::string flags;
  for (int n = 1; n <= table.header.recordCount(); ++n) {
    // Record 3 of 11-byte records has its flag 22 bytes past the header; '?' marks one beyond the
    // file's end.
    const size_t at = static_cast<size_t>(table.header.headerLength()) +
                      static_cast<size_t>(n - 1) * static_cast<size_t>(table.header.recordLength());
    flags += at < bytes.size() ? bytes[at] : '?';
  }
  return flags;
}

void OpenTable::OnCall(platform::FileCall call, std::function<int(int n)> hook) {
  // Shared, so copies of the hook continue one count.
  auto count = std::make_shared<int>(0);
  const std::string path = table.path;
  files.SetFaultHook([=](platform::FileCall made, const std::string& on) {
    if (made != call || on != path) return 0;
    return hook(++*count);
  });
}

}  // namespace tabulon::testing
