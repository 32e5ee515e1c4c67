#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dbf/table.h"
#include "dbf/undo.h"
#include "query/record_pass.h"
#include "ui/ui.h"

namespace tabulon::query {

// Undo keeps about this many bytes for each record a change of field values writes, on
// top of the old and the new value: the region's offset and end.
inline constexpr size_t UndoBytesPerRegion = 12;

// What writing a value into one field of every record of a table came to.
struct FieldChangeResult {
  int64_t written = 0;  // records written
  // Failed: a write was refused or failed, its message shown, and nothing more written.
  PassEnd end = PassEnd::Finished;
  bool readFailed = false;  // a record could not be read: reported and skipped
};

// Whether the writes of a change of `valueLength` bytes in every record of the table fit
// the undo budget.
bool ChangeFitsUndo(const dbf::Table& table, size_t valueLength, const dbf::UndoJournal& undo);

// The change mode of the record pass over records 1..recordCount of the open table
// (table.handle, the layout computed): v is the value cut to field i's length, and every
// record whose field does not begin with v gets exactly those bytes written over the
// field's first bytes, in place and through the checks; the rest of the field, the other
// fields and the deletion flag stay as they were, and a record that already holds v is
// neither written nor counted. The writes of the table are one undo step; when they
// might not fit the undo budget, "Too Many Records To Undo" stands for two seconds
// before the pass and a barrier is recorded instead. Esc ends the pass.
FieldChangeResult ChangeFieldValues(ui::Ui& ui, dbf::Table& table, int field,
                                    std::string_view value, dbf::UndoJournal& undo,
                                    size_t blockBytes = DefaultBlockBytes);

}  // namespace tabulon::query
