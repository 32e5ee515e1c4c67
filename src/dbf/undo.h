#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/table.h"
#include "platform/files.h"

namespace tabulon::dbf {

// One change made in place: the bytes it wrote and the bytes they replaced, region by
// region, in one file.
class UndoStep {
 public:
  UndoStep(std::string path, platform::FileIdentity identity, std::string what)
      : path_(std::move(path)), identity_(identity), what_(std::move(what)) {}

  // The change wrote `written` at the offset over `replaced` (the same length).
  void Add(int64_t fileOffset, std::string_view replaced, std::string_view written);

  const std::string& path() const { return path_; }
  const platform::FileIdentity& identity() const { return identity_; }
  const std::string& what() const { return what_; }
  size_t regionCount() const { return offsets_.size(); }
  // The bytes the step keeps.
  size_t bytesKept() const { return replaced_.size() + written_.size(); }

 private:
  friend class UndoJournal;
  std::string path_;
  platform::FileIdentity identity_;
  std::string what_;  // what the row 25 message names: "Record #: 5, NAME"
  std::vector<int64_t> offsets_;
  std::vector<uint32_t> ends_;  // where each region's bytes end in replaced_ and written_
  std::string replaced_;
  std::string written_;
};

// The changes of the whole run, across tables, most recent last. Memory stays bounded:
// a step that would pass the budget is refused before its change is made.
class UndoJournal {
 public:
  static constexpr size_t Budget = size_t{64} << 20;  // bytes kept, old and new

  // Whether a change keeping this many bytes can still be undone.
  bool Fits(size_t bytes) const { return bytes <= Budget; }
  void Record(UndoStep step);
  // A change that cannot be undone (append, insert, eradicate, pack, zap): undo stops there.
  void RecordBarrier(std::string operation);
  bool empty() const { return entries_.empty(); }

  enum class Result {
    Undone,
    Nothing,       // "Nothing To Undo"
    Barrier,       // the next change cannot be undone
    ChangedSince,  // the file no longer holds what the change wrote: nothing written
    Failed,        // the file could not be opened, read or written
  };
  struct Outcome {
    Result result = Result::Nothing;
    std::string text;  // for row 25
    std::string path;  // the table the undo wrote to
  };

  // Puts back the most recent change: only where the file still holds every byte the
  // change wrote, and only the bytes it wrote. `open` is the table the browser holds
  // open, used when it is the step's file; other files are opened by path and must be
  // the same file (device and inode) as the one changed.
  Outcome UndoLast(const platform::Files& files, Table* open);

 private:
  struct Entry {
    std::optional<UndoStep> step;  // none: a barrier
    std::string operation;
  };
  void TrimToBudget();

  std::vector<Entry> entries_;
  size_t bytesKept_ = 0;
};

}  // namespace tabulon::dbf
