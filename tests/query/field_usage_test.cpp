/*
 * Runs the pass that sets one field to a value throughout a table, over a million records on disk
 * and over three small ones. Both tests check that records already holding the value are not
 * written, then ask the undo journal what it kept: a barrier for the large pass, a single step for
 * the small one. File contents are compared with bytes from TableBuilder.
 */
#include "query/field_usage.h"

#include <gtest/gtest.h>

#include <string>

#include "dbf/format.h"
#include "query/query_fixture.h"
#include "support/scenario.h"
#include "support/table_builder.h"

namespace tabulon::testing {
namespace {

// The table at path loaded and held open, as the change finds it.
dbf::Table Loaded(const platform::Files& files, const std::string& path) {
  dbf::Table table;
  table.path = path;
  std::optional<platform::File> file = files.Open(path, platform::OpenMode::ReadWrite);
  EXPECT_TRUE(file.has_value());
  // A function that returns a value cannot use ASSERT, so a failed open is recorded above and an
  // unopened table goes back.
  if (!file) return table;
  EXPECT_EQ(dbf::ReadTableHead(*file, table), dbf::HeadResult::Ok);
  dbf::ComputeLayout(table);
  table.handle = std::move(*file);
  return table;
}

TEST(FieldChange, AMillionRecordsWriteOnlyThoseThatChange) {
  Headless h;
  constexpr int Records = 1'000'000;
  constexpr int Every = 1000;
  // Two bytes shorter than NAME: the change covers 28 bytes and leaves bytes 29 and 30 as they
  // are. Records ending in xy thus count as unchanged.
  const std::string value(28, 'N');
  TableBuilder layout;
  layout.AddField("ID", 'N', 7).AddField("NAME", 'C', 30);
  {
    TableWriter writer(h.dir / "BIG.DBF", layout);
    std::string block;
    for (int n = 1; n <= Records; ++n) {
      block += layout.RecordBytes({std::to_string(n), n % Every == 0 ? "OLD" : value + "xy"});
      // Written in pieces of about 1 MiB, 27,595 records of 38 bytes, so building the file does
      // not hold the whole table in memory.
      if (block.size() >= (1u << 20)) {
        writer.AppendRecords(block);
        block.clear();
      }
    }
    writer.AppendRecords(block);
    writer.Finish();
  }
  dbf::Table table = Loaded(h.files, h.dir / "BIG.DBF");
  int writes = 0;
  // Set after the table is loaded, so the count holds the pass's writes alone; 0 lets each call
  // through.
  h.files.SetFaultHook([&](platform::FileCall call, const std::string&) {
    if (call == platform::FileCall::Write) ++writes;
    return 0;
  });
  dbf::UndoJournal undo;
  const query::FieldChangeResult changed = query::ChangeFieldValues(h.ui, table, 2, value, undo);
  EXPECT_EQ(changed.written, Records / Every);
  EXPECT_EQ(writes, Records / Every);
  EXPECT_EQ(changed.end, query::PassEnd::Finished);
  // 28 bytes old and new in each of a million records would pass the undo budget: said
  // before the pass, and a barrier kept in place of the step
  EXPECT_EQ(h.Messages(), (std::vector<std::string>{query::TooManyToUndoText}));
  EXPECT_EQ(undo.UndoLast(h.files, &table).result, dbf::UndoJournal::Result::Barrier);
  table.handle.Close();
  const std::string bytes = h.dir.Read("BIG.DBF");
  const auto at = [&](int n) {
    return bytes.substr(static_cast<size_t>(layout.headerLength()) +
                            static_cast<size_t>(n - 1) * static_cast<size_t>(layout.recordLength()),
                        static_cast<size_t>(layout.recordLength()));
  };
  EXPECT_EQ(at(Every), layout.RecordBytes({std::to_string(Every), value + "  "}));
  EXPECT_EQ(at(Every + 1), layout.RecordBytes({std::to_string(Every + 1), value + "xy"}));
}

TEST(FieldChange, OneTablesWritesAreOneUndoStep) {
  TableBuilder b;
  b.AddField("NAME", 'C', 6).AddField("CITY", 'C', 4);
  b.AddRecord({"SMITH", "ROME"}).AddRecord({"ABCDEF", "OSLO"}).AddRecord({"JONES", "BONN"}, true);
  OpenTable t(b);
  const query::FieldChangeResult changed =
      query::ChangeFieldValues(t.ui, t.table, 1, "ABCDEFGHIJ", t.undo);
  // The value is cut to the field's 6 bytes, ABCDEF, which record 2 already holds; the deleted
  // record 3 is changed like record 1.
  EXPECT_EQ(changed.written, 2);
  TableBuilder after;
  after.AddField("NAME", 'C', 6).AddField("CITY", 'C', 4);
  after.AddRecord({"ABCDEF", "ROME"})
      .AddRecord({"ABCDEF", "OSLO"})
      .AddRecord({"ABCDEF", "BONN"}, true);
  EXPECT_EQ(t.FileBytes(), after.Bytes());
  EXPECT_TRUE(t.Messages().empty());
  const dbf::UndoJournal::Outcome undone = t.undo.UndoLast(t.files, &t.table);
  EXPECT_EQ(undone.result, dbf::UndoJournal::Result::Undone);
  EXPECT_EQ(undone.text, "Undone: Change Of NAME");
  EXPECT_EQ(t.FileBytes(), t.original);
  // Nothing left to undo shows that both writes went into one step.
  EXPECT_EQ(t.undo.UndoLast(t.files, &t.table).result, dbf::UndoJournal::Result::Nothing);
}

}  // namespace
}  // namespace tabulon::testing
