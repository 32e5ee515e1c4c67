/*
 * Overwrites the start of one field across a table's records by running a writing record pass. The
 * undo budget is weighed before the pass is built, since that decides whether its writes are kept
 * as one step or a barrier stands for them. The visitor then writes only where the bytes differ.
 */
#include "query/field_usage.h"

#include <algorithm>
#include <string>

#include "dbf/format.h"
#include "dbf/record_access.h"
#include "query/count_delete.h"
#include "ui/prompts.h"

namespace tabulon::query {

// Reckons the worst case, every record written: 1000 records and a 3-byte value need 1000 * (2 * 3
// + 12) = 18000 bytes.
bool ChangeFitsUndo(const dbf::Table& table, size_t valueLength, const dbf::UndoJournal& undo) {
  const auto records = static_cast<uint64_t>(table.header.recordCount());
  return undo.Fits(static_cast<size_t>(records * (2 * valueLength + UndoBytesPerRegion)));
}

FieldChangeResult ChangeFieldValues(ui::Ui& ui, dbf::Table& table, int field,
                                    std::string_view value, dbf::UndoJournal& undo,
                                    size_t blockBytes) {
  FieldChangeResult changed;
  if (field < 1 || field > table.fieldCount()) return changed;
  const dbf::FieldDescriptor& descriptor = table.field(field);
  const int offset = descriptor.recordOffset();
  value = value.substr(0, std::min(value.size(), static_cast<size_t>(descriptor.Length())));
  if (value.empty() || offset < 1) return changed;

  const std::string name = dbf::FieldName(descriptor);
  // The undo estimate and the pass's range both use this count, so it is refreshed before either.
  dbf::RereadCount(table);
  PassOptions options;
  options.blockBytes = blockBytes;
  options.writes = true;
  options.undo = &undo;
  options.undoWhat = "Change Of " + name;
  if (!ChangeFitsUndo(table, value.size(), undo)) {
    ui::MessageBox(ui, TooManyToUndoText, 2);
    options.barrier = "Change Of " + name;
  }
  RecordPass pass(ui, table, std::move(options));
  const PassResult result = pass.Run(1, table.header.recordCount(), [&](PassRecord& record) {
    const std::string_view bytes = record.bytes();
    // descriptors may add up to more than the record: only what the record holds
    if (static_cast<size_t>(offset) > bytes.size()) return Visit::Skip;
    // Where the record ends inside the field, both sides shrink alike: offset 9 in a 10-byte
    // record compares and writes 2 bytes of a 3-byte value.
    const std::string_view held = bytes.substr(static_cast<size_t>(offset - 1), value.size());
    const std::string_view wanted = value.substr(0, held.size());
    if (held == wanted) return Visit::Skip;
    return record.WriteBytes(offset, wanted) ? Visit::Match : Visit::Fail;
  });
  changed.written = result.matchCount;
  changed.end = result.end;
  changed.readFailed = result.readFailed;
  return changed;
}

}  // namespace tabulon::query
