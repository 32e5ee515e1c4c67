#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace tabulon::index {

// About as many bytes of entries as a sort keeps in memory before it writes sorted runs to
// temporary files and merges them.
constexpr size_t DefaultSortMemory = size_t{64} << 20;

// Sorts fixed-size entries by their bytes in bounded memory. Up to memoryBytes of entries
// are sorted in memory; past that each full buffer is written sorted to a temporary file
// made beside besidePath, or in TMPDIR when that directory takes none (unnamed where the
// file system allows, and discarded with the sorter either way), and the runs are merged
// when read back.
class KeySorter {
 public:
  KeySorter(const platform::Files& files, std::string besidePath, size_t entrySize,
            size_t memoryBytes = DefaultSortMemory);
  KeySorter(KeySorter&&) noexcept;
  KeySorter& operator=(KeySorter&&) noexcept;
  ~KeySorter();

  // false when a run could not be written; error() says why.
  bool Add(std::string_view entry);
  // Ends the adding. With distinctPrefix > 0, of the entries equal in their first
  // distinctPrefix bytes only the first in order is given. false on a failed write or read.
  bool Finish(size_t distinctPrefix = 0);
  // The entries Next gives, known after Finish.
  int64_t count() const { return count_; }
  // The next entry in order (valid until the next call); false at the end or on a failed
  // read (error() is then set).
  bool Next(std::string_view& entry);

  const std::string& error() const { return error_; }
  // Sorted runs written to temporary files so far.
  int runsWritten() const { return runsWritten_; }

  struct Run;
  class Merge;

 private:
  bool SpillBuffer();
  bool MergeRuns(std::vector<std::unique_ptr<Run>> runs, size_t distinctPrefix,
                 std::unique_ptr<Run>& merged);
  std::unique_ptr<Run> NewRun();
  void SortBuffer();

  const platform::Files* files_;
  std::string besidePath_;
  size_t entrySize_;
  size_t maxEntries_;
  std::string buffer_;
  struct SortItem {
    uint64_t prefix;  // the entry's first 8 bytes, high byte first
    uint32_t index;
  };
  std::vector<SortItem> order_;  // the buffer's entries in sorted order
  std::vector<std::unique_ptr<Run>> runs_;
  std::unique_ptr<Merge> merge_;
  size_t nextInBuffer_ = 0;
  size_t distinctPrefix_ = 0;
  std::string last_;  // the entry given last, for distinctness in memory
  bool givenAny_ = false;
  int64_t count_ = 0;
  int runsWritten_ = 0;
  std::string error_;
};

}  // namespace tabulon::index
