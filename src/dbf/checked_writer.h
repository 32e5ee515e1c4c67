#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dbf/record_access.h"
#include "dbf/table.h"
#include "dbf/undo.h"
#include "platform/files.h"

namespace tabulon::dbf {

// A table's end as its header and its file give it at one moment.
struct TableEnd {
  int64_t count = 0;  // the header's record count, bytes 4-7
  int64_t size = 0;   // the file's length
  bool operator==(const TableEnd&) const = default;
};

// How the end found now differs from the one a writer expects.
enum class EndChange {
  Same,
  Grew,     // more bytes or a larger count, nothing less: another program appended
  Changed,  // less of either, or other header or record lengths: cut or rebuilt
  Failed,   // the header or the length could not be read
};

// Every write into a table goes through one of these: the in-place changes of stored
// records (edits, paste, the passes, undo), the record functions that move records and
// change the table's end, and the header writes of every file that is to hold a table
// (the count of an extract target, of a cloned header, of a fix). It makes the checks
// before it writes and says why it wrote nothing as a ChangeCheck; it keeps what in-place
// writes overwrote as one undo step; and the header in memory follows the count it writes.
// Only the bytes asked for are written: a count is bytes 4-7, never the whole header.
class CheckedWriter {
 public:
  // undoWhat: the name Ctrl-Z's message gives the in-place writes, all of them one step;
  // empty: nothing is kept for undo.
  explicit CheckedWriter(Table& table, std::string undoWhat = {});
  ~CheckedWriter();
  CheckedWriter(const CheckedWriter&) = delete;
  CheckedWriter& operator=(const CheckedWriter&) = delete;

  // In-place changes of stored records.

  // The checks every in-place change makes before it writes records up to lastRecord:
  // the table is open for writing, its path still names the open file, the file holds the
  // record; after Begin besides, neither the file nor its count have become smaller
  // (Changed). A few system calls: a pass makes them once per block of records.
  ChangeCheck Check(int64_t lastRecord);
  // Writes bytes into record n from recordOffset on (from 1, the flag being 1). They may
  // run on over the records after it, never past the last record checked. replaced: the
  // bytes they overwrite, where the caller holds them as just read; otherwise read first.
  ChangeCheck Write(int64_t recordNumber, int recordOffset, std::string_view bytes,
                    std::optional<std::string_view> replaced = std::nullopt);
  // Regions written so far.
  int64_t writes() const { return writes_; }
  // The step of the in-place writes made, for the undo journal; nullopt when none.
  std::optional<UndoStep> TakeUndoStep();

  // Changes of the table's end.

  enum class Locking { None, Whole };
  // Starts a change of the whole table: open for writing and at its path; locked where
  // asked (Locked while another process holds a lock on any byte of it; a file system
  // that keeps no locks leaves the size checks alone); then the count and the size read
  // again: table.header takes the count, and end() is what the checks compare with.
  // Changed when the header or record length is no longer the one the table was read with.
  ChangeCheck Begin(Locking locking);
  const TableEnd& end() const { return end_; }
  // The whole records the file held at Begin (RecordsHeld), or at the end last accepted.
  int64_t held() const { return held_; }
  // The end as it is now, against end().
  EndChange Compare(TableEnd* now = nullptr);
  // Compare as the check before a block of writes: Allowed only when Same, and while the
  // path still names the open file (NotTheTable otherwise).
  ChangeCheck Verify();
  // Takes a grown end as the one later checks compare with.
  ChangeCheck Accept(const TableEnd& now);

  // Bytes at a file offset: records moved, a new table's bytes. The end grows with them.
  ChangeCheck WriteAt(int64_t fileOffset, std::string_view bytes);
  // Bytes 4-7 and nothing else; table.header takes the count.
  ChangeCheck WriteCount(int64_t count);
  // Ends the table after its first `records` records: checked, the count written, 0x1A
  // after the last record (unless markerWritten), checked again, and the file cut right
  // after the marker, the cut last. When a check finds the table changed, Changed, and
  // nothing has been cut.
  ChangeCheck Finish(int64_t records, bool markerWritten = false);
  // Finish's end without the count: 0x1A at markerAt, checked again, the cut after it.
  ChangeCheck EndAt(int64_t markerAt, bool markerWritten = false);
  // After writes that failed part way, before the count covered them: the bytes they
  // went over put back at fileOffset and the file cut to the length it had, so that it is
  // as it was. Only while the end is the one this writer's own writes made.
  ChangeCheck PutBack(int64_t fileOffset, std::string_view bytes, int64_t length);
  // After Changed: the count becomes the whole records the file holds now, so that the
  // header claims no record the file lacks and leaves none it holds uncounted. In-place
  // writes that landed past the end another program cut the file to are cut off first.
  ChangeCheck Settle();

 private:
  // A pass checks the table once a block: flags it wrote after another program cut the
  // file, past the new end, made the file longer again, with zeros up to them. When the
  // file ends exactly where the last in-place write since the last check ended, and from
  // some record on past the counted ones holds nothing but zeros and, at the start of each
  // record, a flag or 0x1A, that part is cut off again, 0x1A in its first byte.
  void CutRegrown();
  bool ReadEnd(TableEnd& now, bool& lengthsSame);

  Table& table_;
  std::string undoWhat_;
  std::optional<UndoStep> step_;
  int64_t writes_ = 0;
  // after Check: where the records it let be written end
  int64_t checkedEnd_ = -1;
  // where the furthest in-place write since the last check ended; -1: none
  int64_t writtenEnd_ = -1;
  bool begun_ = false;
  bool locked_ = false;
  TableEnd end_;
  int64_t held_ = 0;
};

// A blank record appended after the records the file holds, with 0x1A after it, the count
// covering it: through the checks and the lock of every change of the table's end, into
// the open table.handle. DataFollowsHeader (nothing written) when the header counts no
// record but the file holds some; NotInFile when it holds fewer than counted. A failure
// puts back what the record was written over. *recordNumber: the record appended.
ChangeCheck AppendBlankRecord(Table& table, int64_t* recordNumber = nullptr);

// The same for a table whose file is not open: opened by path, closed again.
ChangeCheck AppendBlankRecord(const platform::Files& files, Table& table);

}  // namespace tabulon::dbf
