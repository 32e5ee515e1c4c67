#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dbf/table.h"
#include "index/index_keys.h"
#include "index/key_sort.h"

namespace tabulon::index {

// Record numbers that share one kind of difference: how many, and the first few.
struct RecordTally {
  int64_t count = 0;
  std::vector<int64_t> records;
  void Add(int64_t recordNumber);
};

struct IndexComparison {
  enum class Verdict {
    InStep,      // every record has exactly its key, in index order
    OutOfStep,   // keys missing, extra or different (and maybe out of order)
    Corrupt,     // a page that cannot be trusted
    NotChecked,  // the key cannot be made here; reason says why
    Unreadable,  // the index or the table would not give its bytes
    Stopped,     // the progress callback asked to stop
  } verdict = Verdict::InStep;
  std::string reason;      // NotChecked, Corrupt, Unreadable
  int64_t fileOffset = 0;  // Corrupt: the page
  int64_t keys = 0;        // keys in the index
  RecordTally missing;     // records without their key
  RecordTally extra;       // keys for no record: a second key of a record, past the count
  RecordTally different;   // keys that differ from their record's
  RecordTally order;       // keys that come before the key ahead of them
  RecordTally pastCount;   // of the extra ones, those naming a record past the count

  bool InStepWithTable() const { return verdict == Verdict::InStep; }
};

// Told how many of the table's records were looked at out of how many (0 while the
// index's keys are read, every few thousand keys); false stops.
using CompareProgress = std::function<bool(int64_t done, int64_t total)>;

// Compares one index (or CDX tag) with its table: every record (these formats keep the
// keys of deleted records) has exactly one key, equal to its key expression made as the
// index stores keys, the keys in index order, none past the record count; a unique index
// has one key per distinct value. The table is open in table.handle; the index's keys are
// read once and the table's record area once, in blocks. The keys are sorted by record in
// about sortMemoryBytes, more through temporary files beside the index.
IndexComparison CompareIndex(const IndexFile& index, KeyLayout layout, dbf::Table& table,
                             const std::vector<std::string>& longNames,
                             const CompareProgress& progress = {},
                             size_t sortMemoryBytes = DefaultSortMemory);

// "Keys: n, In Step With The Table" and the like, as one item of the index viewer: no
// comma inside it but the one after the count.
std::string ComparisonLine(const IndexComparison& comparison);

}  // namespace tabulon::index
