#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/checked_writer.h"
#include "dbf/table.h"
#include "dbf/undo.h"
#include "ui/ui.h"

namespace tabulon::query {

inline constexpr size_t DefaultBlockBytes = size_t{1} << 20;
// Esc is looked for before the first record, then after this many records or after
// PollMilliseconds of the pass, whichever comes first: often enough to stop within 50 ms,
// rarely enough to cost nothing.
inline constexpr int64_t DefaultPollRecords = 4096;
inline constexpr int64_t PollMilliseconds = 5;

// What the visitor makes of a record.
enum class Visit {
  Skip,   // not counted
  Match,  // counted in matchCount
  Stop,   // the pass ends after this record (a search hit)
  Fail,   // the record could not be handled (a target that cannot be written): the pass
          // ends as failed, without counting it
};

struct PassOptions {
  // Records are read this many bytes at a time (at least one record).
  size_t blockBytes = DefaultBlockBytes;
  // Records between two looks for Esc, at most.
  int64_t pollRecords = DefaultPollRecords;
  // Condition mode: row 25 shows "Count=" and matchCount at column 10.
  bool showCount = false;
  // The visitor writes records: the pass starts by reading the table's count and size
  // again (refused where the table may not be written), and before each block's first
  // write checks that the file has not been cut or replaced meanwhile ("Table Changed By
  // Another Program"; the count is then made to claim only what the file holds).
  bool writes = false;
  // With writes: the whole file locked from the start to the last write, refused with
  // "Table Locked By Another Program" while another process holds a lock on it.
  bool lock = false;
  // Where the writes of the pass go for Ctrl-Z: one step named undoWhat holding every
  // write. With barrier set, the writes are not kept and a barrier of that name is
  // recorded instead (a pass too large to undo). Null: nothing is recorded.
  dbf::UndoJournal* undo = nullptr;
  std::string undoWhat;
  std::string barrier;
};

enum class PassEnd {
  Finished,  // past the last record, or no record to visit
  Escaped,   // Esc between two records (looked for every pollRecords records)
  Stopped,   // the visitor said Stop
  Failed,    // a write was refused or failed; its message has been shown
};

struct PassResult {
  PassEnd end = PassEnd::Finished;
  int64_t matchCount = 0;
  // A record could not be read (its message was shown) and was skipped.
  bool readFailed = false;
  // The record handled last (the one that stopped the pass); 0 when none was read.
  int64_t lastRecord = 0;
  // Regions written in place.
  int64_t writes = 0;
};

class RecordPass;

// The record being handled, as the visitor sees it.
class PassRecord {
 public:
  int64_t number() const { return number_; }
  // The whole record, flag first, as read (with this pass's own writes applied).
  std::string_view bytes() const { return bytes_; }

  // In-place writes of this record, made through the checks every in-place change makes
  // (once per block of records) and kept for Ctrl-Z; the pass must have been made with
  // PassOptions::writes. False when nothing was written: the message has been shown and
  // the pass ends after this record.
  bool WriteFlag(uint8_t flag);
  // bytes over the record from recordOffset on (from 1, the flag being 1), never past it.
  bool WriteBytes(int recordOffset, std::string_view bytes);

 private:
  friend class RecordPass;
  friend class PassRun;
  PassRecord(RecordPass& pass, int64_t number, char* bytes, size_t length)
      : pass_(pass), number_(number), bytes_(bytes, length), data_(bytes) {}
  RecordPass& pass_;
  int64_t number_;
  std::string_view bytes_;
  char* data_;
};

using RecordVisitor = std::function<Visit(PassRecord& record)>;

// Records read into memory one after another, handed to a run visitor at once: whole
// records, flag first, in file order (lowest record first also in a downward pass).
class PassRun {
 public:
  int64_t first() const { return first_; }  // the number of the lowest record
  size_t count() const { return count_; }
  size_t recordLength() const { return length_; }
  const char* data() const { return data_; }
  std::string_view Record(size_t i) const { return {data_ + i * length_, length_}; }
  // Record i (from 0, lowest first), to look at or to write as a per-record visitor does.
  PassRecord At(size_t i) const;

 private:
  friend class RecordPass;
  PassRun(RecordPass& pass, int64_t first, size_t count, size_t length, char* data)
      : pass_(pass), first_(first), count_(count), length_(length), data_(data) {}
  RecordPass& pass_;
  int64_t first_;
  size_t count_;
  size_t length_;
  char* data_;
};

// What a run visitor made of a run.
struct RunVisit {
  // Records handled, counted from the run's start in the pass's direction (its lowest
  // record upward, its highest downward): all of them unless `end` stops the pass.
  size_t handled = 0;
  // Of them, the records counted in matchCount.
  int64_t matches = 0;
  // Stop or Fail: the pass ends after the records handled, the last of them the one that
  // stopped it.
  Visit end = Visit::Skip;
};
using RunVisitor = std::function<RunVisit(PassRun& run)>;

// The one loop over the records of the open table (table.handle), shared by count,
// delete, undelete, extract, the searches and the change of field values. The records
// are read in blocks and handed to the visitor in runs of many records (or one by one, to
// a per-record visitor); a block that cannot be read whole is read again record by
// record, so that only the records that fail are reported ("Read Error On Record #: n",
// two seconds) and skipped; where a header counts records past the file's end, the first of
// them is reported once and the pass ends there (downward: goes on with the last record the
// file holds). The keyboard is polled before each block is read and within a
// block every pollRecords records or 5 ms, whichever comes first; Esc ends the pass there,
// other keys are kept, in order, for whatever reads keys after the pass. Row 25, cleared when the
// pass first shows it, gives the number of the last record handled at column 1 (and the count at
// column 10, or after the number where that is longer) in the accent colour, at most once a clock
// tick (about 18 times a second), the last figures always. The Record buffer is not touched; the
// memory used does not grow with the table.
class RecordPass {
 public:
  RecordPass(ui::Ui& ui, dbf::Table& table, PassOptions options = {});

  // Records first to last, upward; nothing when first > last.
  PassResult Run(int64_t first, int64_t last, const RecordVisitor& visit);
  PassResult Run(int64_t first, int64_t last, const RunVisitor& visit);
  // Records from down to to; nothing when from < to.
  PassResult RunDownward(int64_t from, int64_t to, const RecordVisitor& visit);
  PassResult RunDownward(int64_t from, int64_t to, const RunVisitor& visit);
  // A count of records first to last that needs no look at their bytes: the records the
  // file holds whole are counted as they stand, the rest (past the file's end) are read
  // as any pass reads them and give their read errors. The keyboard is polled as in any
  // pass.
  PassResult CountWhole(int64_t first, int64_t last);

  // A write of this pass was refused or failed (its message has been shown): a run
  // visitor stops there.
  bool failed() const { return result_.end == PassEnd::Failed; }

 private:
  friend class PassRecord;
  friend class PassRun;
  PassResult Loop(int64_t first, int64_t last, int step, const RunVisitor& visit);
  // Whether Esc was typed, looked for before every block and within one when pollRecords
  // records or 5 ms have passed since the last look.
  bool EscapedNow(bool always = false);
  void Handled(const PassRun& run, int step, const RunVisit& visited);
  // One in-place write of the visitor, checked once per block; false with the message
  // shown when nothing was written.
  bool WriteInPlace(int64_t recordNumber, int recordOffset, std::string_view bytes,
                    std::string_view replaced);
  bool Refused(dbf::ChangeCheck check, int64_t recordNumber);
  void ShowProgress(int64_t recordNumber, bool always);
  void Finish();

  ui::Ui& ui_;
  dbf::Table& table_;
  PassOptions options_;
  PassResult result_;
  // The block being handled: its highest record number, and whether the in-place checks
  // have let it be written.
  int64_t blockLast_ = 0;
  bool blockChecked_ = false;
  std::optional<dbf::CheckedWriter> writer_;
  uint64_t shownTick_ = 0;
  bool shownOnce_ = false;
  size_t shownWidth_ = 0;
  // Records handled since the keyboard was last polled, and when that was.
  int64_t sincePoll_ = 0;
  int64_t polledAt_ = 0;
  // Keys other than Esc read while looking for it, in order: put back when the pass ends.
  std::vector<int> kept_;
  // CountWhole: the records up to this one are not read, their bytes not being looked at
  int64_t unread_ = 0;
};

}  // namespace tabulon::query
