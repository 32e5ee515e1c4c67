#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/table.h"
#include "platform/files.h"

namespace tabulon::dbf {

// (headerLength - 33) div 32, truncated toward zero; 0 below 33.
int FieldCount(const TableHeader& header);

enum class HeadResult {
  Ok,
  HeaderFailure,  // the 32-byte header could not be read in full
  FieldsFailure,  // the descriptors could not be read in full
  Refused,        // values outside what the program handles (see RefusalText)
};

// The offset of the first descriptor slot (32, 64, ...) whose first byte is the terminator
// 0x0D, among the bytes of a file's start; nullopt when none of the slots they hold has it.
std::optional<int64_t> TerminatorOffset(std::span<const uint8_t> fileStart);

// Visual FoxPro tables (versions 0x30, 0x31, 0x32) keep 263 bytes after the descriptor
// terminator, inside the header length.
inline constexpr int BacklinkSize = 263;
bool HasBacklink(uint8_t version);

// Reads the header and the descriptors into table (entries 1..n). The descriptor list
// ends early at a descriptor whose first byte is the terminator 0x0D; a descriptor cut
// short, or a read that ends before the terminator or the count, is a fields failure.
// Refused: a header length below 32 (records would lie over the header) or one that puts
// the records before the end of the descriptors and terminator read (the first slot, at
// offset 32, is looked at even when the header length leaves no room for a descriptor),
// a record length of 0, or a dBASE II header (version 2) whose values cannot fit the file.
// A record count is never refused, however large. Once the 32 bytes are read they are in
// table.header whatever follows; the Field table holds entries only on Ok, and the Record buffer is
// then recordLength blanks. A level-7 table (version byte 4 or 0x8C) has a 68-byte header and
// 48-byte descriptors ending at the terminator: each is kept in the 32-byte form (name cut to 11
// bytes) with its whole name in table.longNames. Refused besides: a header length that leaves no
// room for the 68 bytes, the descriptors and their terminator, or a type letter the level-7 layout
// does not define.
HeadResult ReadTableHead(platform::File& file, Table& table);
// Version byte 4, or 0x8C with a memo file.
bool IsLevel7(const TableHeader& header);
// Why ReadTableHead refused a header, from the 32 bytes in table.header.
enum class Refusal {
  None,
  HeaderLength,  // below 32, or records that would start over the descriptors
  RecordLength,  // 0
  OtherLayout,   // version 2 with values that cannot fit the file: a dBASE II header
};
Refusal RefusalOf(const Table& table);
// Why a header was refused, naming the file, for a two-second message.
std::string RefusalText(const Table& table);

// The name before the first NUL (all 11 bytes without one), trailing blanks and NULs removed;
// for a level-7 table the whole name, up to 32 bytes.
std::string FieldName(const Table& table, int i);
std::string FieldName(const FieldDescriptor& field);
// The name before the first NUL, padded with blanks or cut to 11 characters.
std::string DisplayName(const FieldDescriptor& field);

// The width of the name column where a table's fields are listed (the Structure screen,
// the condition dialog): the 11 of the 32-byte descriptors; for a level-7 table the
// longest whole name (up to 32) and one blank after it, where that is more.
int NameColumnWidth(const Table& table);
// Field i's name for that column: DisplayName's 11 characters, for a level-7 table the
// whole name; padded with blanks to width.
std::string ListedName(const Table& table, int i, int width);

// Sets recordOffset, displayWidth and keyField of every field; returns the sum of lengths.
int ComputeLayout(Table& table);
// True when 1 + sum equals the header's record length.
bool CheckRecordLength(const Table& table, int sum);
inline constexpr const char* RecordLengthWrongText = "DBF Record Length Wrong!";
// The message with both lengths: "DBF Record Length Wrong! Header 32, Fields 31", the
// fields' length counting the deletion flag.
std::string RecordLengthWrongMessage(const Table& table, int sum);

// What a file of fileSize bytes holds after its header area, as the file size check counts:
// the whole records after headerLength, where a last byte 0x1A that leaves a part of a
// record is taken for the end-of-file marker and not counted. recordLength must be > 0.
struct RecordArea {
  int64_t records = 0;       // whole records; never below 0
  int64_t partBytes = 0;     // bytes after them, a cut record or anything else
  bool markerTaken = false;  // the last byte 0x1A was taken off as the marker
  bool sizeAgrees = false;   // no " Bad File Size": whole records, maybe one marker after
};
RecordArea MeasureRecordArea(int64_t fileSize, int64_t headerLength, int64_t recordLength,
                             bool lastByteIsMarker);

// Whole records beyond the header's count made only of the bytes 0x00 and 0x1A, from a
// record's position to the end of the file: what a crash that extended the file, or an
// eradicate that kept the file's length, leaves behind. A tail, not records: it holds at
// least one whole record's bytes, and the bytes after its last whole record (a marker,
// a part of a record) are of the same kind.
struct GarbageTail {
  int64_t offset = 0;  // a record's position, at or after the last counted record's end
  int64_t length = 0;  // to the end of the file
};
// nullopt when the file ends otherwise, or its bytes cannot be read. Reads backwards from
// the end only as far as such bytes go.
std::optional<GarbageTail> FindGarbageTail(platform::File& file, int64_t headerLength,
                                           int64_t recordLength, int64_t recordCount,
                                           int64_t fileSize);

// The records a file of fileSize bytes holds, as the functions that change the table's
// end count them: the whole records (MeasureRecordArea's) up to the header's count, and
// beyond it up to the last whole one whose flag is a blank or "*" (records another
// program appended and has not counted yet, or a count that lost some). What follows
// that, a garbage tail or other bytes, is no records. -1 when the file cannot be read.
int64_t RecordsHeld(platform::File& file, const TableHeader& header, int64_t fileSize);

// Where the records really start when they do not start at the header length: the
// deletion flags of the first records (at most ShiftSampleRecords) at the header length
// are not all blanks and "*", and at another offset less than a record length away they
// are, where that offset also puts the header's count of records (and one 0x1A) exactly
// at the end of the file; failing that, where at least half the flags at the header length
// are bad, the one such offset at which the flags of at least 8 records line up. Where the header
// length itself makes the count end the file, bad flags are damage, not a shift. Never before the
// end of the descriptors and their terminator (and the 263 bytes after it that Visual FoxPro
// keeps). Nothing when the records start at the header length, no offset fits, or the bytes cannot
// be read.
inline constexpr int64_t ShiftSampleRecords = 256;
std::optional<int64_t> ShiftedRecordStart(platform::File& file, const Table& table,
                                          int64_t fileSize);
// "Records Start At Byte n", n the file offset.
std::string RecordsStartMessage(int64_t fileOffset);

// The file size check: the messages it shows, in order (none when the size agrees).
// A file shorter than its header area, a length that cannot be had and a record length
// of 0 give " Bad File Size"; the count of records found is never below 0.
std::vector<std::string> CheckFileSize(platform::File& file, const Table& table,
                                       const std::string& displayName);

// The rule a stored value of a field type must follow, for ValueProblem and for passes that
// test many values without building a message for each.
enum class ValueRule { None, Number, Date, Logical };
ValueRule RuleOf(uint8_t fieldType);
bool FollowsRule(ValueRule rule, std::string_view value);

// What other programs would refuse in a stored value of the field's type: "Not A Number"
// (N, F: a number as ParseNumberText reads it, exponents included; all blanks; or all
// asterisks, the NULL of some writers, which FollowsRule leaves to IsNullNumber), "Not A
// Date" (D: 8 digits or all blanks), "Not A Logical" (L: T, F, Y, N, ? in either case,
// or a blank); empty when the value is sound or the type has no rule.
std::string ValueProblem(const FieldDescriptor& field, std::string_view value);

// The last-update date as month\day\year, e.g. 3\5\94; year bytes from 100 on as two
// digits, 12\18\03 for 2003.
std::string DateDisplay(const TableHeader& header);

}  // namespace tabulon::dbf
