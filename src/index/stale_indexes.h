#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "dbf/table.h"
#include "platform/files.h"

namespace tabulon::index {

// The index files of this run's tables that are known to be out of step with their table:
// told of every write into a table that names it as its watch, it learns which of the
// table's indexes the written bytes make stale. An index is made stale by a write of bytes
// of a field its key or FOR condition names, of the deletion flags when its FOR condition
// asks for DELETED(), and by any change of the record count (append, insert, eradicate,
// pack, zap): the records it points at are others then.
class StaleIndexes final : public dbf::WriteWatch {
 public:
  explicit StaleIndexes(const platform::Files& files) : files_(files) {}

  // A table was just loaded (again): its indexes are learnt anew at its next write, from
  // the table as written then: its own index files whose keys use its fields, and the
  // bytes of a record their keys depend on. A table written without being loaded first is
  // learnt from its file. Nothing is read here, so a load costs nothing more.
  void Track(const dbf::Table& table, const std::vector<std::string>& longNames);

  void Written(const dbf::Table& table, int64_t fileOffset, int64_t length) override;

  // Whether an index of the table at the path is known to be out of step.
  bool AnyStale(const std::string& tablePath) const;
  bool IsStale(const std::string& indexPath) const { return stale_.count(indexPath) > 0; }
  // The paths of the index files that went out of step since the last call, in the order
  // they did; each index once, until it is in step again.
  std::vector<std::string> TakeNewlyStale();
  // What a rebuild or a comparison found of an index of the table: in step, or out of
  // step (without news: the user has just been shown it; the table's indexes are learnt,
  // so that its browser shows the mark).
  void SetInStep(const dbf::Table& table, const std::string& indexPath, bool inStep);

 private:
  struct ByteRange {
    int64_t from = 0;  // in the record, 0 being the deletion flag
    int64_t to = 0;    // one past the last byte
  };
  struct Watched {
    std::string path;  // directory + file name
    std::vector<ByteRange> ranges;
  };
  struct Entry {
    bool learnt = false;                 // false: learnt again at the next write
    std::vector<std::string> longNames;  // those the last load found
    int64_t headerLength = 0;
    int64_t recordLength = 0;
    std::vector<Watched> indexes;
  };

  Entry Learn(const dbf::Table& table, const std::vector<std::string>& longNames) const;
  Entry& EntryFor(const dbf::Table& table);
  void MarkStale(const std::string& indexPath);

  const platform::Files& files_;
  std::unordered_map<std::string, Entry> tables_;  // by table path
  std::set<std::string> stale_;                    // index paths
  std::vector<std::string> news_;
  // The table written last, so that the writes of a pass look it up once.
  std::string lastPath_;
  Entry* lastEntry_ = nullptr;
};

}  // namespace tabulon::index
