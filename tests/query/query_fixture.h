#pragma once

#include <string>

#include "dbf/table.h"
#include "dbf/undo.h"
#include "platform/files.h"
#include "query/count_delete.h"
#include "support/scenario.h"
#include "support/table_builder.h"

namespace tabulon::testing {

// A table written into a fresh directory, loaded as the Structure screen loads it and
// held open as the browser holds it, with the headless kit over it.
struct OpenTable : Headless {
  explicit OpenTable(const TableBuilder& builder,
                     platform::OpenMode mode = platform::OpenMode::ReadWrite);

  // The query context with blocks of this many records.
  query::QueryContext Context(int blockRecords = 0);
  std::string FileBytes() const { return dir.Read("T.DBF"); }
  // The flag byte of every record in the file, in order.
  std::string Flags() const;
  // Counts the table's file calls of one kind from now on; the hook gets the count (from 1)
  // and returns the errno to fail the call with, or 0.
  void OnCall(platform::FileCall call, std::function<int(int n)> hook);

  std::string original;
  dbf::Table table;
  dbf::UndoJournal undo;
};

}  // namespace tabulon::testing
