#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dbf/table.h"
#include "index/index_compare.h"
#include "index/key_sort.h"
#include "platform/files.h"

namespace tabulon::index {

struct RebuildResult {
  enum class Outcome {
    Written,  // the new index is in place, the old one kept as the backup
    Planned,  // without apply: what would be written
    Refused,  // nothing written; message says why
    Failed,   // nothing in place changed; message says why
    Stopped,  // the progress callback asked to stop; nothing in place changed
  } outcome = Outcome::Refused;
  std::string message;
  std::string backupPath;
  int64_t keys = 0;
  int64_t pages = 0;
};

struct RebuildOptions {
  // About how many bytes of keys are sorted in memory; past it the sort goes through
  // temporary files beside the index.
  size_t sortMemoryBytes = DefaultSortMemory;
};

// The backup name of an index file: its name plus ".BAK" in the case of its extension
// (CUST.NTX.BAK, cust.ntx.bak).
std::string BackupPath(const std::string& indexPath);

// Rebuilds an index from its table (open in table.handle), of the same kind: NTX, NDX,
// IDX (plain or compact) or CDX (every tag, in the same order under the same names). The
// same header values (key expression, key length, unique flag), keys in the index's
// order, pages filled as the format allows. An index with a key that cannot be made here
// (an expression outside the set, a FOR condition, descending order) is refused. The new file is
// written beside the old one and renamed into place at the end; the old file is kept under
// BackupPath, which must not exist. Without apply nothing is written and the outcome says what
// would be.
RebuildResult RebuildIndex(const platform::Files& files, const std::string& indexPath,
                           dbf::Table& table, const std::vector<std::string>& longNames, bool apply,
                           const CompareProgress& progress = {},
                           const RebuildOptions& options = {});

}  // namespace tabulon::index
