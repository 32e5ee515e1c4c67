#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dbf/table.h"
#include "platform/files.h"

namespace tabulon::dbf {

// Every read of a record goes through these, on table.handle; every write through the
// CheckedWriter (dbf/checked_writer.h). Each returns 0 on success, the system's errno on
// an error, or -1 for a short read. Record numbers below 1 would lie over the header; they
// fail with EINVAL.

// headerLength + (n - 1) x recordLength, in 64 bits.
int64_t RecordPosition(const Table& table, int64_t recordNumber);
// Reads record n into the Record buffer; bytes not read keep their old contents.
int ReadRecord(Table& table, int64_t recordNumber);

// Reads the record count (bytes 4-7) from the file into table.header again, so that a
// command starts from the count as other programs have left it; the browser then shows
// it. False, with the count as it was, when it cannot be read.
bool RereadCount(Table& table);

// Reads the flag byte of record n from the file, whatever the Record buffer holds.
std::optional<uint8_t> ReadDeletionFlag(Table& table, int64_t recordNumber);
// Where in the file the byte at recordOffset (from 1, the flag being 1) of record n lies.
int64_t BytePosition(const Table& table, int64_t recordNumber, int recordOffset);
// The file's bytes of record n from recordOffset on, at most count of them and never past
// the record: what an in-place change of them would overwrite.
std::optional<std::string> ReadRecordBytes(Table& table, int64_t recordNumber, int recordOffset,
                                           int count);

// Whether stored bytes of record n may be changed in place now.
enum class ChangeCheck {
  Allowed,
  ReadOnly,           // the table is open for reading only
  NotInFile,          // the file no longer holds the whole record (another program cut it)
  NotTheTable,        // the path names another file now, or none (deleted or replaced)
  Failed,             // the file could not be looked at, or a write failed
  Locked,             // another process holds a lock on the table: nothing was written
  Changed,            // another program changed the table's end or layout meanwhile
  DataFollowsHeader,  // the header counts no record, the file holds some
};
// The checks every in-place change makes before it writes: the table is open for
// writing, its path still names the open file, and the file still holds the record.
// A few system calls: a pass makes them once per block of records, not per record.
ChangeCheck CheckChange(Table& table, int64_t recordNumber);
// The message for a refused change: "Read Only: " + path, "Record #: 50 Not In File",
// "Not The Open Table: " + path, "Table Locked By Another Program", "Table Changed By
// Another Program", "Data Follows Header, Not Appended!", or the write error text.
std::string ChangeCheckText(ChangeCheck check, const Table& table, int64_t recordNumber);

// The checks a change of the whole table makes before it writes: the table is open for
// writing and its path still names the open file.
ChangeCheck CheckTableChange(Table& table);

// A run of bytes at a file offset (RecordPosition gives them), for the record functions
// that move many records at once: the bytes read (fewer only at the end of the file), or
// -errno.
int64_t ReadSpan(Table& table, int64_t fileOffset, void* bytes, int64_t count);

// Makes the Record buffer recordLength blanks.
void BlankRecord(Table& table);

// The bytes of field i in the Record buffer, from its recordOffset on, at most width of them
// and never past the end of the buffer: descriptors may add up to more than the record length.
// Empty for a field number outside 1..fieldCount.
std::string_view FieldBytes(const Table& table, int field, int width);
// The same for the field's whole length.
std::string_view FieldBytes(const Table& table, int field);
// Copies bytes into field i of the Record buffer, stopping at the field's end and at the
// buffer's end; returns how many were copied.
int PutFieldBytes(Table& table, int field, std::string_view bytes);

// "Read Error On Record #: " + the number with a leading blank.
std::string ReadErrorText(int64_t recordNumber);
// "Write Error On Record #: " + the number with a leading blank.
std::string WriteErrorText(int64_t recordNumber);

inline constexpr const char* DataFollowsHeaderText = "Data Follows Header, Not Appended!";
inline constexpr const char* TableLockedText = "Table Locked By Another Program";
inline constexpr const char* TableChangedText = "Table Changed By Another Program";

}  // namespace tabulon::dbf
