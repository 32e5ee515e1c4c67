#pragma once

#include <cstdint>
#include <string>

#include "dbf/table.h"

namespace tabulon::ui {
class Ui;
}

namespace tabulon::dbf {

// Every read and write of a record goes through these, on table.handle.
// Each returns 0 on success, the system's errno on an error, or -1 for a short read or write.

// headerLength + (n - 1) x recordLength, in 64 bits.
int64_t RecordPosition(const Table& table, int64_t recordNumber);
// Reads record n into the Record buffer; bytes not read keep their old contents.
int ReadRecord(Table& table, int32_t recordNumber);
int WriteRecord(Table& table, int32_t recordNumber);
// Writes the single flag byte of record n; the Record buffer is not touched.
int WriteDeletionFlag(Table& table, int32_t recordNumber, uint8_t flag);
// Writes the 32 bytes of the in-memory header at offset 0.
int RewriteHeader(Table& table);
// recordCount := n, header rewritten, 0x1A at record n + 1, the file cut after it.
int TruncateAfter(Table& table, int32_t recordCount);

// "Read Error On Record #: " + the number with a leading blank.
std::string ReadErrorText(int32_t recordNumber);
// "Write Error On Record #: " + the number with a leading blank.
std::string WriteErrorText(int32_t recordNumber);

// ReadRecord, showing the read error message for 2 seconds when it fails.
int ReadRecordReported(ui::Ui& ui, Table& table, int32_t recordNumber);

}  // namespace tabulon::dbf
