#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dbf/table.h"
#include "platform/files.h"

namespace tabulon::dbf {

// Every read and write of a record goes through these, on table.handle.
// Each returns 0 on success, the system's errno on an error, or -1 for a short read or write.
// Record numbers below 1 would lie over the header; they fail with EINVAL and touch nothing.

// headerLength + (n - 1) x recordLength, in 64 bits.
int64_t RecordPosition(const Table& table, int64_t recordNumber);
// Reads record n into the Record buffer; bytes not read keep their old contents.
int ReadRecord(Table& table, int64_t recordNumber);
int WriteRecord(Table& table, int64_t recordNumber);
// Writes the single flag byte of record n; the Record buffer is not touched.
int WriteDeletionFlag(Table& table, int64_t recordNumber, uint8_t flag);
// Writes the 32 bytes of the in-memory header at offset 0.
int RewriteHeader(Table& table);
// recordCount := n, header rewritten, 0x1A at record n + 1, the file cut after it.
int TruncateAfter(Table& table, int64_t recordCount);

// Reads the flag byte of record n from the file, whatever the Record buffer holds.
std::optional<uint8_t> ReadDeletionFlag(Table& table, int64_t recordNumber);
// Where in the file the byte at recordOffset (from 1, the flag being 1) of record n lies.
int64_t BytePosition(const Table& table, int64_t recordNumber, int recordOffset);
// The file's bytes of record n from recordOffset on, at most count of them and never past
// the record: what an in-place change of them would overwrite.
std::optional<std::string> ReadRecordBytes(Table& table, int64_t recordNumber, int recordOffset,
                                           int count);
// Writes bytes into record n from recordOffset on, and nothing else: never past the
// record. Returns 0, the errno, or -1 for a short write.
int WriteRecordBytes(Table& table, int64_t recordNumber, int recordOffset, std::string_view bytes);

// Whether stored bytes of record n may be changed in place now.
enum class ChangeCheck {
  Allowed,
  ReadOnly,     // the table is open for reading only
  NotInFile,    // the file no longer holds the whole record (another program cut it)
  NotTheTable,  // the path names another file now, or none (deleted or replaced)
  Failed,       // the file could not be looked at
};
// The checks every in-place change makes before it writes: the table is open for
// writing, its path still names the open file, and the file still holds the record.
// A few system calls: a pass makes them once per block of records, not per record.
ChangeCheck CheckChange(Table& table, int64_t recordNumber);
// The message for a refused change: "Read Only: " + path, "Record #: 50 Not In File",
// "Not The Open Table: " + path, or the write error text.
std::string ChangeCheckText(ChangeCheck check, const Table& table, int64_t recordNumber);

// The checks a change of the whole table makes before it writes: the table is open for
// writing and its path still names the open file.
ChangeCheck CheckTableChange(Table& table);

// Runs of bytes at file offsets (RecordPosition gives them), for the record functions
// that move many records at once. ReadSpan returns the bytes read (fewer only at the end
// of the file) or -errno; WriteSpan 0, the errno, or -1 for a short write.
int64_t ReadSpan(Table& table, int64_t fileOffset, void* bytes, int64_t count);
int WriteSpan(Table& table, int64_t fileOffset, const void* bytes, int64_t count);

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

enum class AppendResult {
  Appended,
  DataFollowsHeader,  // stored bytes follow the header: nothing was written
  Failed,             // a call failed; the file is as it was
};
inline constexpr const char* DataFollowsHeaderText = "Data Follows Header, Not Appended!";

// The first record of a table whose header counts none: recordLength blanks at
// headerLength, then record count 1 at offset 4, in the file at table.path and in
// table.header. Only nothing or a lone end-of-file marker may follow the header: stored
// bytes there (records under a damaged count of 0) are never written over.
AppendResult AppendFirstRecord(const platform::Files& files, Table& table);

}  // namespace tabulon::dbf
