// The table checker as its users run it: the real binary, an argument vector, real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "check/count_fix.h"
#include "check/table_check.h"
#include "support/check_findings.h"
#include "support/child_process.h"
#include "support/real_world.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"

namespace tabulon::testing {
namespace {

// Puts the program's path in front of the arguments, so callers list only what a user would type
// after the command name. A directory is passed when a test names its table by a relative path, as
// with "examples" or "-q.DBF".
ChildRun Check(const std::vector<std::string>& arguments, const std::string& directory = "") {
  std::vector<std::string> argv{TABULON_CHECK_PROGRAM};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunChild(argv, {.directory = directory});
}

// The "CODE" of every finding line, in order, and the unreadable lines as "unreadable".
std::vector<std::string> Codes(const std::string& out) {
  // Works on the printed text, so it depends on the layout "PATH: LEVEL CODE: details". A line
  // such as "T.DBF: clean" or the closing sum holds neither a level word nor ": unreadable: " in
  // that form and adds nothing.
  std::vector<std::string> codes;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // The colon and blanks around the level belong to the pattern: the sum line "1 with errors, 0
    // unreadable" must not count as a finding.
    for (const char* level : {": info ", ": warning ", ": error "}) {
      const size_t at = line.find(level);
      if (at == std::string::npos) continue;
      const size_t start = at + std::string(level).size();
      // The code runs from after the level to the next colon. In "T.DBF: error bad-date: field
      // DUE" the search for the colon starts at the "b" of "bad-date", so the colon after the path
      // is not met again and the result is "bad-date".
      codes.push_back(line.substr(start, line.find(':', start) - start));
      break;
    }
    if (line.find(": unreadable: ") != std::string::npos) codes.push_back("unreadable");
  }
  return codes;
}

// The layout behind most cases: a record takes 1 + 6 + 4 + 8 + 1 = 20 bytes and the header 32 + 4
// x 32 + 1 = 161. Several expected texts spell these numbers out (offsets 160 to 162, record
// length 21, the JSON field offsets), so a change of fields here means changing them too. It holds
// no records and no end marker yet; callers add those.
TableBuilder Items() {
  TableBuilder table;
  table.AddField("ITEM", 'C', 6).AddField("QTY", 'N', 4).AddField("DUE", 'D', 8);
  table.AddField("PAID", 'L', 1);
  return table;
}

// Takes the bytes by value, so the caller's table stays whole and can be changed again for the
// next case. The offset must lie inside the string. The callers use it on offset 0 (version),
// offset 29 (language driver) and the terminator just before the first record.
std::string WithByte(std::string bytes, size_t at, char value) {
  bytes[at] = value;
  return bytes;
}

// Lowest byte first: 12 at offset 4, the record count, becomes 0c 00 00 00. The cast keeps the low
// eight bits of each shifted value, so 0xFFFFFFFF fills all four bytes with ff.
std::string WithLe32(std::string bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

// Used for the header length at offset 8 and the record length at offset 10. 160 is written as a0
// 00. The bytes of the records stay where they are, so only what the header claims about them
// changes.
std::string WithLe16(std::string bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
  return bytes;
}

// With n records the file is 161 + 20 x n bytes, and one more with the marker: 222 bytes for three
// records, with 0x1A at offset 221. Without the marker the table earns only an info finding, which
// leaves the exit status at 0.
std::string SoundItems(int records, bool marker = true) {
  TableBuilder table = Items();
  for (int i = 1; i <= records; ++i)
    table.AddRecord({"A" + std::to_string(i), "12", "19940305", "T"});
  return table.EndMarker(marker).Bytes();
}

// A .FPT header: next free block (bytes 0-3) and block size (bytes 6-7), big-endian.
std::string FptHeader(uint32_t nextFree, uint16_t blockSize, size_t length) {
  // The length is that of the whole memo file, so one call sets both what the header claims and
  // where the file really ends. It must be at least 8 for the bytes set below; everything else
  // stays zero.
  std::string bytes(length, '\0');
  for (size_t i = 0; i < 4; ++i) bytes[i] = static_cast<char>(nextFree >> (24 - 8 * i));
  bytes[6] = static_cast<char>(blockSize >> 8);
  bytes[7] = static_cast<char>(blockSize & 0xFF);
  return bytes;
}

// A dBASE IV .DBT header: next free block (bytes 0-3) and block size (bytes 20-21),
// little-endian.
std::string Dbase4DbtHeader(uint32_t nextFree, uint16_t blockSize, size_t length) {
  // The length must be at least 22 to reach the block size. It may be less than the 512 bytes of a
  // real header, which is what the case of 300 bytes uses.
  std::string bytes(length, '\0');
  for (size_t i = 0; i < 4; ++i) bytes[i] = static_cast<char>(nextFree >> (8 * i));
  bytes[20] = static_cast<char>(blockSize & 0xFF);
  bytes[21] = static_cast<char>(blockSize >> 8);
  return bytes;
}

// A level-7 table with 20 bytes of field properties inside its header length.
std::string Level7Table(const std::vector<Level7Field>& fields,
                        const std::vector<std::string>& records, char version = '\x8C') {
  // The version comes as a char so that callers can write '\x04'. Where char is signed, '\x8C' is
  // negative, and the cast brings it back to 0x8C.
  return Level7Bytes(fields, records, static_cast<uint8_t>(version));
}

// One damaged table and all that the program must say about it. The codes are compared as a whole
// list, so an extra finding or another order fails the case. The status is 0 when there are no
// findings or only info ones, and 1 as soon as a warning or an error is among them.
struct DamageCase {
  const char* what;
  std::string table;                          // written as T.DBF
  std::map<std::string, std::string> beside;  // more files in the directory
  std::vector<std::string> codes;             // the findings, in order
  int status;
  std::string text;  // a finding line must contain this, when given
};

// The cases start from a sound table and change as little as they can, so that a finding can be
// traced to one cause. Where one change upsets several checks, all their codes are listed in the
// order the program prints them.
std::vector<DamageCase> DamageCases() {
  const std::string sound = SoundItems(3);
  const int headerLength = Items().headerLength();
  const int recordLength = Items().recordLength();
  // Offset 161, the deletion flag of record 1. The descriptor terminator is the byte before it,
  // which the line feed case changes through firstRecord - 1.
  const size_t firstRecord = static_cast<size_t>(headerLength);
  std::vector<DamageCase> cases;
  cases.push_back({"sound, with the end-of-file marker", sound, {}, {}, 0, "T.DBF: clean"});
  // The offset named is where the marker would stand: 161 + 3 x 20 = 221, which is also the size
  // of the file.
  cases.push_back({"no end-of-file marker",
                   SoundItems(3, false),
                   {},
                   {"no-end-marker"},
                   0,
                   "no end-of-file marker (0x1A) after the last record, at offset " +
                       std::to_string(headerLength + 3 * recordLength)});
  // The file ends at 161 + 10 x 20 = 361, exactly behind record 10, so nothing of an 11th is
  // there. The marker is absent as well, yet no separate no-end-marker finding is expected beside
  // the count.
  cases.push_back({"count above the records, none cut",
                   WithLe32(SoundItems(10, false), 4, 12),
                   {},
                   {"count-exceeds-file"},
                   1,
                   "header says 12 records, the file holds 10 and 0 bytes of an 11th"});
  // Keeps 161 + 60 + 5 = 226 bytes: three whole records and the first 5 bytes of the fourth, while
  // the header still counts 4.
  cases.push_back({"a cut last record",
                   SoundItems(4, false).substr(0, firstRecord + 3 * recordLength + 5),
                   {},
                   {"count-exceeds-file"},
                   1,
                   "header says 4 records, the file holds 3 and 5 bytes of a 4th"});
  cases.push_back({"count below the records",
                   WithLe32(SoundItems(5), 4, 3),
                   {},
                   {"count-below-file"},
                   1,
                   "header says 3 records, the file holds 5"});
  // The four letters follow the marker that SoundItems writes, so 5 bytes stand behind record 3,
  // the marker included.
  cases.push_back({"bytes after the data beyond one 0x1A",
                   SoundItems(3) + "junk",
                   {},
                   {"bytes-after-data"},
                   1,
                   "5 bytes after the last record"});
  // The marker and five zeros make 6 bytes, fewer than one 20-byte record. That keeps them an
  // ordinary bytes-after-data finding; 21 such bytes are a garbage-tail in the --fix-tail test
  // below.
  cases.push_back({"the end-of-file marker and less than a record of zeros after it",
                   SoundItems(3) + std::string(5, '\0'),
                   {},
                   {"bytes-after-data"},
                   1,
                   "6 bytes after the last record at offset " +
                       std::to_string(headerLength + 3 * recordLength) +
                       ": the end-of-file marker, then 5 bytes"});
  // With a header length of 160 all is read one byte early. Record 1 gets the terminator 0x0D for
  // its flag and record 2 the last "T" of record 1, and each date starts with a byte of QTY. Three
  // records then end at 220, which leaves the last "T" and the marker as 2 bytes after the data.
  cases.push_back({"header length one short of the terminator",
                   WithLe16(sound, 8, static_cast<uint16_t>(headerLength - 1)),
                   {},
                   {"header-length-mismatch", "record-length-mismatch", "bytes-after-data",
                    "bad-deletion-flag", "bad-date"},
                   1,
                   "(the header length misses the terminator)"});
  // The header says 163 and the record does start there, so only the gap is reported. In the
  // records-shifted cases further down the header length and the real start of the records
  // disagree.
  cases.push_back({"two bytes between the terminator and the records",
                   TableBuilder(Items())
                       .HeaderLength(headerLength + 2)
                       .AddRecord({"A", "1", "19940305", "T"})
                       .EndMarker()
                       .Bytes(),
                   {},
                   {"header-length-mismatch"},
                   1,
                   "2 bytes between the header and the records"});
  // The raw record is 21 bytes, as long as the header says, so stepping through the data works out
  // and only the sum of the fields disagrees.
  cases.push_back(
      {"record length is not the sum of the fields",
       TableBuilder(Items())
           .RecordLength(recordLength + 1)
           .AddRawRecord(std::string(recordLength + 1, ' '))
           .EndMarker()
           .Bytes(),
       {},
       {"record-length-mismatch"},
       1,
       "record length 21, but the 4 fields take 19 bytes + 1 for the deletion flag = 20"});
  {
    // Findings are grouped by kind, not by record. Record 1 is sound; 2 and 4 have stray flags; 3
    // holds a bad number, a 7-digit date and "X"; 4 adds "-" as a number. The blank date and the
    // "?" of record 4 are accepted, so bad-date and bad-logical come from record 3 alone.
    TableBuilder table = Items();
    table.AddRecord({"A", "1", "19940305", "T"});
    table.AddRawRecord("#" + table.RecordBytes({"B", "2", "19940305", "F"}).substr(1));
    table.AddRecord({"C", "1.2.3", "1994035", "X"});
    // The zero flag is built with a count because the literal "\0" converts to an empty string,
    // which would drop the flag and shorten the record by a byte.
    table.AddRawRecord(std::string(1, '\0') + table.RecordBytes({"D", "-", "", "?"}).substr(1));
    cases.push_back({"stray flags and values other programs refuse",
                     table.EndMarker().Bytes(),
                     {},
                     {"bad-deletion-flag", "bad-number", "bad-date", "bad-logical"},
                     1,
                     "2 records have deletion flags neither blank nor \"*\": 2, 4"});
  }
  {
    // GDAL writes some reals in exponent form, and NULL numbers as a field of asterisks
    TableBuilder numbers;
    // The widths fit the values exactly: " 1.00000000000e+000" is 19 characters. A null is a field
    // filled with "*" over its whole width. The code is expected twice because each field reports
    // on its own: AREA for record 3, POP for records 2 and 3. Both are info, so the status stays
    // 0.
    numbers.AddField("AREA", 'N', 19, 11).AddField("POP", 'F', 8);
    numbers.AddRecord({" 1.00000000000e+000", "      12"});
    numbers.AddRecord({" 2.50000000000E-003", "********"});
    numbers.AddRecord({"*******************", "********"});
    cases.push_back({"numbers in exponent form and null numbers",
                     numbers.EndMarker().Bytes(),
                     {},
                     {"null-number", "null-number"},
                     0,
                     "field POP (F): 2 records hold a null value, a field of \"*\": 2, 3"});
  }
  cases.push_back({"empty file",
                   "",
                   {},
                   {"not-a-table"},
                   1,
                   "the file holds 0 bytes, fewer than the 32 of a table header"});
  // 20 bytes are still fewer than the 32 of a header, so the code is the same as for the empty
  // file.
  cases.push_back({"cut inside the header", sound.substr(0, 20), {}, {"not-a-table"}, 1, ""});
  // 80 = 32 + 32 + 16: the header and the first descriptor are whole, the second is cut in its
  // middle.
  cases.push_back({"cut inside the descriptors",
                   sound.substr(0, 80),
                   {},
                   {"descriptors-cut"},
                   1,
                   "the file ends at offset 80"});
  // The header claims 201 bytes and the file stops at 171. That is past the terminator at 160, so
  // the fields can be read, but short of the place where records would start; hence a finding for
  // the length and another for the cut.
  cases.push_back({"cut inside the header area",
                   TableBuilder(Items())
                       .HeaderLength(headerLength + 40)
                       .Bytes()
                       .substr(0, static_cast<size_t>(headerLength + 10)),
                   {},
                   {"header-length-mismatch", "header-area-cut"},
                   1,
                   ""});
  // Data cannot be divided into records of no length, so this finding stands alone and nothing is
  // said about counts or values.
  cases.push_back({"zero record length",
                   WithLe16(sound, 10, 0),
                   {},
                   {"bad-record-length"},
                   1,
                   "T.DBF Bad Record Length= 0"});
  // counts are read unsigned and never refused for their size
  cases.push_back({"a count of 2^31",
                   WithLe32(SoundItems(10, false), 4, 0x80000000),
                   {},
                   {"count-exceeds-file"},
                   1,
                   "header says 2147483648 records, the file holds 10 and 0 bytes of an 11th"});
  // Read as signed, this count would be -1 and look too small rather than too large. Multiplied by
  // the 20-byte record it also goes far beyond 32 bits, so the expected size has to be worked out
  // in a wider type.
  cases.push_back({"a count of 2^32 - 1",
                   WithLe32(SoundItems(10, false), 4, 0xFFFFFFFF),
                   {},
                   {"count-exceeds-file"},
                   1,
                   "header says 4294967295 records, the file holds 10 and 0 bytes of an 11th"});
  // 32,767 bytes of text and the flag give 0x8000, the first record length that would turn
  // negative if its two bytes were read as signed.
  cases.push_back({"a record length of 32,768",
                   TableBuilder().AddField("TEXT", 'C', 32767).AddRecord({"a"}).EndMarker().Bytes(),
                   {},
                   {},
                   0,
                   "T.DBF: clean"});
  // 20 would put the records inside the 32 fixed bytes of the header itself, so the records are
  // not looked at.
  cases.push_back({"header length below 32",
                   WithLe16(sound, 8, 20),
                   {},
                   {"bad-header-length"},
                   1,
                   "T.DBF Bad Header Length= 20"});
  {
    // the records follow 20 bytes of field properties after the terminator
    const std::vector<Level7Field> fields = {
        {"ID", '+', 4}, {"AMOUNT_IN_EUROS_WITH_THE_CENTS", 'N', 8, 2}, {"DUE", 'D', 8}};
    // The length 4 is needed: without it the string would end at the first zero byte and ID would
    // be one byte instead of four. A record is then 1 + 4 + 8 + 8 = 21 bytes.
    const std::string id("\x80\0\0\x01", 4);
    const std::string level7 = Level7Table(fields, {" " + id + "   12.50" + "19940305"});
    cases.push_back({"a dBASE 7 table", level7, {}, {}, 0, "T.DBF: clean"});
    cases.push_back({"a dBASE 7 table without memo",
                     Level7Table(fields, {" " + id + "   12.50" + "19940305"}, '\x04'),
                     {},
                     {},
                     0,
                     "T.DBF: clean"});
    // The comma makes the value of record 2 unreadable as a number. The finding must also give the
    // field name whole, all 30 characters of it, where the older descriptors have room for far
    // fewer.
    cases.push_back({"a dBASE 7 table's values",
                     Level7Table(fields, {" " + id + "   12.50" + "19940305",
                                          " " + id + "  1,2.50" + "19940305"}),
                     {},
                     {"bad-number"},
                     1,
                     "field AMOUNT_IN_EUROS_WITH_THE_CENTS (N): 1 record holds no number: 2"});
    // The one record takes 21 bytes and the marker follows it. With a stride of 22 the marker is
    // swallowed as the record's last byte, which is why no-end-marker appears beside the length.
    cases.push_back({"a dBASE 7 record length that is not the sum of the fields",
                     WithLe16(level7, 10, 22),
                     {},
                     {"record-length-mismatch", "no-end-marker"},
                     1,
                     "record length 22, but the 3 fields take 20 bytes"});
    // 68 + 3 x 48: no room for the terminator
    cases.push_back({"a dBASE 7 header length that misses the terminator",
                     WithLe16(level7, 8, 212),
                     {},
                     {"bad-header-length"},
                     1,
                     "header length 212 puts the records over the 68-byte header, the "
                     "descriptors or their terminator (\"T.DBF Bad Header Length= 212\")"});
    // A type that cannot be read refuses the whole table, so no finding is made on the values of
    // the other fields.
    cases.push_back({"a dBASE 7 field type this program does not read",
                     Level7Table({{"ID", '+', 4}, {"WHAT", 'Z', 8}}, {" " + id + "12345678"}),
                     {},
                     {"unsupported-version"},
                     1,
                     "a dBASE 7 table with a field this program does not read (\"T.DBF Unknown "
                     "Field Type: Z\")"});
    // a dBASE 7 memo file is a dBASE IV .DBT: 1,024 bytes of 512-byte blocks end after block 1
    const std::vector<Level7Field> withMemo = {{"NAME", 'C', 4}, {"NOTES", 'M', 10}};
    cases.push_back({"a dBASE 7 memo block beyond its .DBT",
                     Level7Table(withMemo, {" A            1", " B            3"}),
                     {{"T.dbt", Dbase4DbtHeader(2, 512, 1024)}},
                     {"memo-block-beyond-end"},
                     1,
                     "field NOTES (M): 1 record names a block beyond the end of T.dbt (1024 "
                     "bytes, 2 blocks of 512): 2"});
  }
  {
    // a dBASE II header: 16-byte descriptors from offset 8, so bytes 8-9 are letters
    std::string two(64, '\0');
    // Taken as dBASE III, bytes 8-9 are "N" and "A", a header length of 0x414E = 16,718 in a file
    // of 64 bytes. Such impossible values together with version byte 2 are what the case is about.
    two[0] = 2;
    two[1] = 3;
    two.replace(8, 4, "NAME");
    cases.push_back({"dBASE II", two, {}, {"unsupported-version"}, 1, "dBASE II"});
  }
  // Only the terminator differs, and the header length is still right, so the four fields and all
  // records read as before and no second finding follows.
  cases.push_back({"line feed for the descriptor terminator",
                   WithByte(sound, firstRecord - 1, '\n'),
                   {},
                   {"terminator-0a"},
                   1,
                   "0x0A instead of the descriptor terminator 0x0D at offset 160, after 4 "
                   "descriptors"});
  {
    // one byte after the terminator: every record starts a byte late, the marker ends them
    std::string late = sound;
    // The header still says 161 while record 1 now starts at 162. The file grows by one byte, and
    // its marker still follows directly on the last record.
    late.insert(firstRecord, 1, '\0');
    cases.push_back({"records a byte late",
                     late,
                     {},
                     {"records-shifted"},
                     1,
                     "the records start at offset 162, 1 byte after the header length 161"});
    // a header length one byte past the records' start
    cases.push_back({"records a byte early",
                     WithLe16(sound, 8, static_cast<uint16_t>(headerLength + 1)),
                     {},
                     {"header-length-mismatch", "records-shifted"},
                     1,
                     "the records start at offset 161, 1 byte before the header length 162"});
    // filled records a byte late, and a count the file does not hold: the flags alone tell
    TableBuilder full;
    // A record is 1 + 4 + 3 = 8 bytes and the header 32 + 64 + 1 = 97. The values fill their
    // fields, so the flag is the only blank in a record and the sole hint to where records start.
    full.AddField("CODE", 'C', 4).AddField("QTY", 'N', 3);
    for (int i = 0; i < 10; ++i) full.AddRecord({"ABCD", "123"});
    std::string unsized = full.RecordCount(12).EndMarker().Bytes();
    // Read from 97, the first flag is this zero and the next, at 105, is the "3" that ends record
    // 1. Read from 98, every flag is blank. That settles the shift although the count of 12 does
    // not agree with the size.
    unsized.insert(static_cast<size_t>(full.headerLength()), 1, '\0');
    cases.push_back({"records a byte late, miscounted",
                     unsized,
                     {},
                     {
                         "records-shifted",
                     },
                     1,
                     "the records start at offset 98, 1 byte after the header length 97"});
    // QTY's first byte is blank in every record: one bad flag and a wrong count are damage
    TableBuilder narrow;
    // A record is the four bytes blank, "X", blank, "5". Starting two bytes late would therefore
    // also find a blank in every flag position, and the checker must not take that for a shift.
    narrow.AddField("CODE", 'C', 1).AddField("QTY", 'N', 2);
    for (int i = 0; i < 10; ++i) narrow.AddRecord({"X", " 5"});
    std::string damaged = narrow.RecordCount(12).EndMarker().Bytes();
    // Two record lengths past the header length is the flag of record 3, the number the finding
    // names.
    damaged[static_cast<size_t>(narrow.headerLength() + 2 * narrow.recordLength())] = 'X';
    cases.push_back({"one bad flag and a wrong count",
                     damaged,
                     {},
                     {"count-exceeds-file", "bad-deletion-flag"},
                     1,
                     "1 record has a deletion flag neither blank nor \"*\": 3"});
    // blanks line up at every offset: one bad flag is just that
    TableBuilder blanks;
    // Here a flag and 9 blank characters make each record 10 blanks, so any other start fits about
    // as well as the true one. The bad flag set in record 3 must stay a single finding.
    blanks.AddField("NOTE", 'C', 9);
    for (int i = 0; i < 10; ++i) blanks.AddRecord({""});
    std::string table = blanks.EndMarker().Bytes();
    table[static_cast<size_t>(blanks.headerLength() + 2 * blanks.recordLength())] = 'X';
    cases.push_back({"one bad flag among blank records",
                     table,
                     {},
                     {"bad-deletion-flag"},
                     1,
                     "1 record has a deletion flag neither blank nor \"*\": 3"});
  }
  // The rest of the header is sound, and the table is still read with the usual layout: only the
  // version is reported, with no follow-on damage.
  cases.push_back({"unknown version byte",
                   WithByte(sound, 0, 'A'),
                   {},
                   {"unknown-version"},
                   1,
                   "version byte 0x41"});
  // Drivers are reported as info whether or not their code page can be shown, so this and the
  // three cases after it all exit with 0.
  cases.push_back({"language driver",
                   WithByte(sound, 29, '\x57'),
                   {},
                   {"language-driver"},
                   0,
                   "language driver 0x57: code page 1252 (ANSI)"});
  // The browser shows 0x58 as 1252 and 0x13 in CP437; the check names both the same way.
  cases.push_back({"language driver the browser reads",
                   WithByte(sound, 29, '\x58'),
                   {},
                   {"language-driver"},
                   0,
                   "language driver 0x58: code page 1252 (Western European ANSI)"});
  cases.push_back({"language driver of a code page not shown",
                   WithByte(sound, 29, '\x13'),
                   {},
                   {"language-driver"},
                   0,
                   "language driver 0x13: code page 932 (Japanese Shift-JIS), a code page this "
                   "program does not show"});
  cases.push_back({"language driver no writer sets",
                   WithByte(sound, 29, '\xEE'),
                   {},
                   {"language-driver"},
                   0,
                   "language driver 0xEE: a code page this program does not know"});
  {
    // The header takes 32 + 1,000 x 32 + 1 = 32,033 bytes, which still fits its two-byte length,
    // and a record 1,001 bytes. The record given no values is expected to pass as clean.
    TableBuilder wide;
    for (int i = 0; i < 1000; ++i) wide.AddField("F" + std::to_string(i), 'C', 1);
    wide.AddRecord({}).EndMarker();
    cases.push_back({"1,000 fields", wide.Bytes(), {}, {}, 0, "T.DBF: clean"});
  }
  {
    // Four records share one table for the cases below. They name block 1, none, block 3 and "x".
    // The last is no block number, so memo-value-bad turns up in every case built on this table,
    // and the texts speak of 2 named blocks.
    TableBuilder memo;
    memo.Version(0x83).AddField("NAME", 'C', 4).AddField("NOTES", 'M', 10);
    memo.AddRecord({"A", "         1"}).AddRecord({"B", ""}).AddRecord({"C", "         3"});
    memo.AddRecord({"D", "   x"}).EndMarker();
    const std::string table = memo.Bytes();
    cases.push_back({"memo blocks and no memo file",
                     table,
                     {},
                     {"memo-value-bad", "memo-file-missing"},
                     1,
                     "memo field NOTES, but no memo file beside the table (T.DBT or T.dbt); 2 "
                     "memo blocks are named"});
    // the version byte decides the memo file: a dBASE III table has no .FPT
    cases.push_back({"an .FPT beside a dBASE III table",
                     table,
                     {{"T.FPT", FptHeader(2, 512, 1024)}},
                     {"memo-value-bad", "memo-file-missing"},
                     1,
                     "(T.DBT or T.dbt)"});
    // The T.DBT is there and large enough, but it is not looked for: whether a table has a memo
    // file is decided by its version byte, here 0x03.
    cases.push_back({"memo fields in a table whose version byte names no memo file",
                     WithByte(table, 0, '\x03'),
                     {{"T.DBT", std::string(2048, '\0')}},
                     {"memo-value-bad", "memo-file-missing"},
                     1,
                     "memo field NOTES, but version byte 0x03 names no memo file; 2 memo "
                     "blocks are named"});
    // 1,024 bytes: blocks 0 (the header) and 1; block 3 is beyond
    cases.push_back({"a memo block beyond the .DBT",
                     table,
                     {{"T.dbt", std::string(1024, '\0')}},
                     {"memo-value-bad", "memo-block-beyond-end"},
                     1,
                     "field NOTES (M): 1 record names a block beyond the end of T.dbt (1024 "
                     "bytes, 2 blocks of 512): 3"});
    // 2,048 bytes are blocks 0 to 3, so block 3 is just inside. With the 1,024-byte case above
    // this pins the limit from both sides.
    cases.push_back({"memo blocks inside the .DBT",
                     table,
                     {{"T.DBT", std::string(2048, '\0')}},
                     {"memo-value-bad"},
                     1,
                     ""});
    // a dBASE III memo file has no header to be cut: 100 bytes hold block 0 only
    cases.push_back({"a .DBT shorter than a block",
                     table,
                     {{"T.DBT", std::string(100, '\0')}},
                     {"memo-value-bad", "memo-block-beyond-end"},
                     1,
                     "2 records name blocks beyond the end of T.DBT (100 bytes, 1 block of "
                     "512): 1, 3"});
    // The same records, with only the version byte changed, so that their blocks are now looked up
    // in an .FPT.
    const std::string fox = WithByte(table, 0, '\xF5');
    cases.push_back({"memo blocks inside the .FPT",
                     fox,
                     {{"T.FPT", FptHeader(4, 512, 2048)}},
                     {"memo-value-bad"},
                     1,
                     ""});
    // 1,024 / 512 = 2 blocks, 0 and 1, so block 3 lies beyond the end. The lower-case T.fpt also
    // shows that either letter case of the extension is found.
    cases.push_back({"an .FPT of 512-byte blocks",
                     fox,
                     {{"T.fpt", FptHeader(2, 512, 1024)}},
                     {"memo-value-bad", "memo-block-beyond-end"},
                     1,
                     "2 blocks of 512"});
    // Without a block size no block number can be turned into an offset. The header is reported
    // and the blocks are not judged, so no memo-block-beyond-end follows.
    cases.push_back({"an .FPT without a block size",
                     fox,
                     {{"T.FPT", FptHeader(9, 0, 1024)}},
                     {"memo-value-bad", "memo-header-bad"},
                     1,
                     "block size of 0"});
  }
  {
    // dBASE IV keeps the block size in its .DBT header: with 64-byte blocks, 1,024 bytes
    // hold blocks 9 and 11 (512-byte blocks would end after block 1)
    TableBuilder memo;
    // 1,024 / 64 = 16 blocks, 0 to 15, which takes in 9 and 11. The case comes out clean only if
    // the size is read from the memo header.
    memo.Version(0x8B).AddField("NAME", 'C', 4).AddField("NOTES", 'M', 10);
    memo.AddRecord({"A", "         9"}).AddRecord({"B", "        11"}).EndMarker();
    cases.push_back({"memo blocks inside a dBASE IV .DBT of 64-byte blocks",
                     memo.Bytes(),
                     {{"T.DBT", Dbase4DbtHeader(12, 64, 1024)}},
                     {},
                     0,
                     "T.DBF: clean"});
    cases.push_back({"a dBASE IV .DBT shorter than its header",
                     memo.Bytes(),
                     {{"T.DBT", Dbase4DbtHeader(12, 64, 300)}},
                     {"memo-header-bad"},
                     1,
                     "T.DBT: it is shorter than its 512-byte header; 2 memo blocks are named"});
  }
  // The index is matched to the table by its base name, T, and then its key expression is compared
  // with the table's fields.
  cases.push_back({"an index whose key names no field of the table",
                   sound,
                   {{"T.NTX", NtxWithKey("CUSTNO")}},
                   {"index-key-foreign"},
                   1,
                   "index T.NTX: key CUSTNO names a field the table does not have"});
  // "item" is lower case and inside a function call, yet must count as the field ITEM. That the
  // finding is index-corrupt and not index-key-foreign proves the match, since the tree is looked
  // at only afterwards.
  cases.push_back({"an index of the table's fields",
                   sound,
                   {{"T.NTX", NtxWithKey("UPPER(item)+QTY")}},
                   // a header alone: matched, then found to describe no tree
                   {"index-corrupt"},
                   1,
                   "index T.NTX: item size 0 is not the key length + 8"});
  cases.push_back({"an index keyed on an expression over the table's fields",
                   sound,
                   {{"T.NTX", NtxWithKey("STR(QTY,5)")}},
                   // not foreign: the key is evaluated, and the header describes no tree
                   {"index-corrupt"},
                   1,
                   "index T.NTX: item size 0 is not the key length + 8"});
  // TX.NTX begins with the table's name but goes with TX.DBF. Taken for T's index, it would give
  // an index-key-foreign finding, as CUSTNO is no field of T.
  cases.push_back({"an index named after another table",
                   sound,
                   {{"TX.NTX", NtxWithKey("CUSTNO")}, {"TX.DBF", SoundItems(1)}},
                   {},
                   0,
                   "T.DBF: clean"});
  return cases;
}

// Maps the path of every regular file to its bytes, subdirectories included. Comparing two
// snapshots therefore catches a changed file, a new one and a removed one; a new empty directory
// would not show.
std::map<std::string, std::string> Snapshot(const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    if (entry.is_regular_file())
      files[entry.path().string()] = ReadFileBytes(entry.path().string());
  }
  return files;
}

// Each case gets a directory of its own, so the memo and index files of one cannot be found beside
// the table of the next. The snapshot is taken after all files are written and compared after the
// run, which proves that a plain check changes nothing on disk.
TEST(CheckProgram, DamagedTablesGiveTheirCodesAndExitStatus) {
  for (const DamageCase& c : DamageCases()) {
    SCOPED_TRACE(c.what);
    TempDir dir("check");
    dir.Write("T.DBF", c.table);
    for (const auto& [name, bytes] : c.beside) dir.Write(name, bytes);
    const auto before = Snapshot(dir.path());
    const ChildRun run = Check({dir / "T.DBF"});
    EXPECT_EQ(Codes(run.out), c.codes) << Describe(run);
    EXPECT_EQ(run.status, c.status) << Describe(run);
    if (!c.text.empty()) {
      EXPECT_NE(run.out.find(c.text), std::string::npos) << Describe(run);
    }
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Snapshot(dir.path()), before) << "the check wrote into the directory";
  }
}

// Without -r the run takes names ending in .dbf in any letter case and passes over NOTES.TXT, the
// hidden table and the subdirectory. The output is compared whole, so the order counts too:
// "Short.Dbf" comes before "plain.dbf" because capitals sort first by byte value.
TEST(CheckProgram, DirectoryRunListsEveryTableAndSumsUp) {
  TempDir dir("check");
  dir.Write("GOOD.DBF", SoundItems(2));
  dir.Write("plain.dbf", SoundItems(1, false));
  // Says 4 records but holds 2 and the marker. The expected text speaks of 0 bytes of a 3rd, so
  // the marker is not taken for the start of another record.
  dir.Write("Short.Dbf", WithLe32(SoundItems(2), 4, 4));
  dir.Write("NOTES.TXT", "not a table");
  dir.Write(".HIDDEN.DBF", "");
  std::filesystem::create_directory(dir / "SUB");
  dir.Write("SUB/DEEP.DBF", "");
  const ChildRun run = Check({dir.path()});
  EXPECT_EQ(run.status, 1) << Describe(run);
  // The table with only an info finding is summed up as clean: GOOD.DBF and plain.dbf make the 2.
  EXPECT_EQ(run.out, dir.path() + "/GOOD.DBF: clean\n" + dir.path() +
                         "/Short.Dbf: error count-exceeds-file: header says 4 records, the file "
                         "holds 2 and 0 bytes of a 3rd\n" +
                         dir.path() +
                         "/plain.dbf: info no-end-marker: no end-of-file marker "
                         "(0x1A) after the last record, at offset " +
                         std::to_string(Items().headerLength() + Items().recordLength()) + "\n" +
                         "3 tables checked: 2 clean, 0 with warnings, 1 with errors, 0 "
                         "unreadable\n");

  // With -r the empty SUB/DEEP.DBF joins in as the fourth table; .HIDDEN.DBF still does not. Its
  // finding comes first because "SUB" sorts before "Short". With -q the info finding on plain.dbf
  // is left out along with the clean lines, but both tables still count in the sum.
  const ChildRun deep = Check({"-r", "-q", dir.path()});
  EXPECT_EQ(deep.status, 1) << Describe(deep);
  EXPECT_EQ(Codes(deep.out), (std::vector<std::string>{"not-a-table", "count-exceeds-file"}))
      << Describe(deep);
  EXPECT_NE(deep.out.find("4 tables checked: 2 clean, 0 with warnings, 2 with errors"),
            std::string::npos)
      << Describe(deep);
  EXPECT_EQ(deep.out.find("GOOD.DBF"), std::string::npos) << "--quiet shows a clean table";

  const ChildRun clean = Check({dir / "GOOD.DBF", dir / "plain.dbf", "-q"});
  EXPECT_EQ(clean.status, 0) << Describe(clean);
  EXPECT_EQ(clean.out, "2 tables checked: 2 clean, 0 with warnings, 0 with errors, 0 unreadable\n");
}

// Opening a FIFO that has no writer for plain reading would wait for ever, so a checker that
// opened PIPE.DBF that way would hang this test instead of failing it.
TEST(CheckProgram, PathsThatAreNoTablesAreUnreadableWithoutBlocking) {
  TempDir dir("check");
  dir.Write("GOOD.DBF", SoundItems(1));
  std::filesystem::create_directory(dir / "FOLDER.DBF");
  dir.Write("FOLDER.DBF/INNER.DBF", SoundItems(1));
  ASSERT_EQ(::mkfifo((dir / "PIPE.DBF").c_str(), 0600), 0);
  // A link to itself. The text expected for it below is the system's own message for too many
  // links.
  std::filesystem::create_symlink("LOOP.DBF", dir / "LOOP.DBF");
  std::filesystem::create_symlink("NOWHERE", dir / "DANGLING.DBF");
  std::filesystem::create_symlink("GOOD.DBF", dir / "LINK.DBF");
  // A name with a line break and a byte that is not valid UTF-8. The report writes the break as
  // \x0a, which keeps a finding on one line, and passes 0xFF through as it is.
  const std::string odd = std::string("NEW\nLINE\xFF") + ".DBF";
  dir.Write(odd, SoundItems(1, false));

  const ChildRun run = Check({dir.path()});
  // An unreadable path gives status 2, even when other tables in the same run were checked without
  // trouble.
  EXPECT_EQ(run.status, 2) << Describe(run);
  const std::string d = dir.path() + "/";
  EXPECT_NE(run.out.find(d + "DANGLING.DBF: unreadable: a symbolic link to nothing\n"),
            std::string::npos)
      << Describe(run);
  EXPECT_NE(run.out.find(d + "FOLDER.DBF: unreadable: a directory, not a table\n"),
            std::string::npos);
  EXPECT_NE(run.out.find(d + "PIPE.DBF: unreadable: a FIFO, not a table\n"), std::string::npos);
  EXPECT_NE(run.out.find(d + "LOOP.DBF: unreadable: Too many levels of symbolic links\n"),
            std::string::npos);
  EXPECT_NE(run.out.find(d + "LINK.DBF: clean\n"), std::string::npos);
  EXPECT_NE(run.out.find(d + "NEW\\x0aLINE\xFF.DBF: info no-end-marker"), std::string::npos);
  // Unreadable are the dangling link, the folder, the FIFO and the loop. Clean are GOOD.DBF, the
  // link to it and the table with the odd name, which has only an info finding.
  EXPECT_NE(run.out.find("7 tables checked: 3 clean, 0 with warnings, 0 with errors, 4 unreadable"),
            std::string::npos);

  // named directly, a FIFO is refused as well; recursion enters the directory named .DBF
  const ChildRun fifo = Check({dir / "PIPE.DBF"});
  EXPECT_EQ(fifo.status, 2) << Describe(fifo);
  EXPECT_EQ(Codes(fifo.out), std::vector<std::string>{"unreadable"});
  // With -r a directory named like a table is entered, so it is no longer reported as unreadable;
  // its inner table is checked instead.
  const ChildRun deep = Check({"-r", dir.path()});
  EXPECT_NE(deep.out.find(d + "FOLDER.DBF/INNER.DBF: clean\n"), std::string::npos)
      << Describe(deep);
  EXPECT_EQ(deep.out.find("FOLDER.DBF: unreadable"), std::string::npos);

  const ChildRun missing = Check({dir / "NONE.DBF", dir / "GOOD.DBF"});
  EXPECT_EQ(missing.status, 2) << Describe(missing);
  EXPECT_NE(missing.out.find("NONE.DBF: unreadable: no such file or directory"), std::string::npos);

  // Root may read a file whatever its permission bits say, so the rest of the test could not get
  // the refusal it expects.
  if (::geteuid() == 0) {
    std::cout << "[   NOTE   ] running as root: a file without read permission is readable\n";
    return;
  }
  dir.Write("LOCKED.DBF", SoundItems(1));
  std::filesystem::permissions(dir / "LOCKED.DBF", std::filesystem::perms::none);
  const ChildRun locked = Check({dir / "LOCKED.DBF"});
  EXPECT_EQ(locked.status, 2) << Describe(locked);
  EXPECT_NE(locked.out.find("LOCKED.DBF: unreadable: Permission denied"), std::string::npos);
}

// The cases are no path at all, an unknown long option, --apply without a fix to apply, and an
// unknown short option. The message goes to the error stream and the output stays empty, so a
// script reading the output does not take it for a report.
TEST(CheckProgram, WrongArgumentsExitWithTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"--frobnicate", "."}, {"--apply", "."}, {"-x"}};
  for (const auto& arguments : cases) {
    const ChildRun run = Check(arguments);
    EXPECT_EQ(run.status, 2) << Describe(run);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("tabulon-check: "), std::string::npos);
  }
  const ChildRun help = Check({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: tabulon-check"), std::string::npos);
  // after "--" a name that looks like an option is a path
  TempDir dir("check");
  // The name has to be passed as it stands, from inside the directory: with the directory in front
  // it would no longer begin with a dash, and "--" would not be tested.
  dir.Write("-q.DBF", SoundItems(1));
  const ChildRun dashed = Check({"--", "-q.DBF"}, dir.path());
  EXPECT_EQ(dashed.status, 0) << Describe(dashed);
  EXPECT_NE(dashed.out.find("-q.DBF: clean"), std::string::npos);
}

// Follows one repair all the way: show it, apply it, undo it with the printed command, then try to
// apply it again. Each stage depends on the files left by the one before, so the order matters.
TEST(CheckProgram, FixCountShowsThenAppliesOnlyBytesFourToSeven) {
  TempDir dir("check");
  const std::string original = WithLe32(SoundItems(10, false), 4, 12);
  dir.Write("SHORTED.DBF", original);
  const std::string table = dir / "SHORTED.DBF";
  const int headerLength = Items().headerLength();

  // Without --apply the fix is only shown: the table keeps its bytes and no .hdr file appears.
  const ChildRun shown = Check({"--fix-count", table});
  EXPECT_EQ(shown.status, 1) << Describe(shown);
  EXPECT_NE(shown.out.find(table + ": fix-count: at offset 4: 0c 00 00 00 -> 0a 00 00 00 "
                                   "(record count 12 -> 10)\n"),
            std::string::npos)
      << Describe(shown);
  EXPECT_EQ(dir.Read("SHORTED.DBF"), original);
  EXPECT_FALSE(dir.Exists("SHORTED.DBF.hdr"));

  const ChildRun applied = Check({"--fix-count", "--apply", table});
  // Still 1, because the status tells what the check found before the fix. The separate run
  // further down shows that the table now passes.
  EXPECT_EQ(applied.status, 1) << Describe(applied);
  const std::string fixed = dir.Read("SHORTED.DBF");
  ASSERT_EQ(fixed.size(), original.size());
  // The sizes were asserted equal first, so the index is valid in both strings. Only bytes 4 to 7,
  // the record count, may differ; a date stamp updated in passing, for example, would fail here.
  for (size_t i = 0; i < fixed.size(); ++i) {
    if (i >= 4 && i < 8) continue;
    ASSERT_EQ(fixed[i], original[i]) << "byte " << i << " changed";
  }
  EXPECT_EQ(fixed.substr(4, 4), std::string("\x0a\0\0\0", 4));
  // The saved file is the whole header area, 161 bytes, and not just the four bytes that change.
  // The size also becomes the bs= of the printed command.
  EXPECT_EQ(dir.Read("SHORTED.DBF.hdr"), original.substr(0, static_cast<size_t>(headerLength)));
  const ChildRun after = Check({table});
  EXPECT_EQ(after.status, 0) << Describe(after);

  // the printed command puts the old header back, byte for byte
  const std::string marker = "fix-count: to put them back: ";
  const size_t at = applied.out.find(marker);
  ASSERT_NE(at, std::string::npos) << Describe(applied);
  // Cuts out the text between the marker and the end of its line, which is the command as a user
  // would copy it.
  const std::string command =
      applied.out.substr(at + marker.size(), applied.out.find('\n', at) - at - marker.size());
  // conv=notrunc is essential: without it dd would cut the table down to the 161 bytes it writes
  // and the records would be lost.
  EXPECT_EQ(command, "dd if=" + table + ".hdr of=" + table + " bs=" + std::to_string(headerLength) +
                         " count=1 iflag=fullblock conv=notrunc");
  const ChildRun restored = RunChild({"/bin/sh", "-c", command + " 2>/dev/null"});
  EXPECT_EQ(restored.status, 0) << Describe(restored);
  EXPECT_EQ(dir.Read("SHORTED.DBF"), original);

  // a saved header already there is never overwritten, and the table stays as it is
  const ChildRun refused = Check({"--fix-count", "--apply", table});
  // The .hdr file of the first run is still there. Writing over it could destroy the only copy of
  // an older header, so the program gives up with status 2 before it touches the table.
  EXPECT_EQ(refused.status, 2) << Describe(refused);
  EXPECT_NE(refused.out.find("not applied: " + table + ".hdr exists; nothing written"),
            std::string::npos)
      << Describe(refused);
  EXPECT_EQ(dir.Read("SHORTED.DBF"), original);
  EXPECT_EQ(dir.Read("SHORTED.DBF.hdr"), original.substr(0, static_cast<size_t>(headerLength)));

  // the largest count a header can hold is offered its fix like any other
  dir.Write("HUGE.DBF", WithLe32(SoundItems(10, false), 4, 0xFFFFFFFF));
  const ChildRun huge = Check({"--fix-count", dir / "HUGE.DBF"});
  EXPECT_NE(huge.out.find("fix-count: at offset 4: ff ff ff ff -> 0a 00 00 00 "
                          "(record count 4294967295 -> 10)"),
            std::string::npos)
      << Describe(huge);
}

// Only 0x00 and 0x1A after the counted records, in whole records' worth (what an
// eradicate that kept the file's length left): a tail of its own, no records for
// --fix-count, and --fix-tail cuts it after saving it.
TEST(CheckProgram, AGarbageTailIsNoRecordsAndFixTailCutsIt) {
  TempDir dir("check");
  const size_t recordLength = static_cast<size_t>(Items().recordLength());
  const std::string leftover =
      "\x1A" + std::string(recordLength - 1, '\0') + "\x1A";  // the old last slot, the marker
  // 341 bytes of header and nine records, then 1 + 19 + 1 = 21 bytes of tail, just over one
  // record's worth.
  const std::string original = SoundItems(9, false) + leftover;
  dir.Write("T.DBF", original);
  const std::string table = dir / "T.DBF";
  const int64_t offset = Items().headerLength() + 9 * static_cast<int64_t>(recordLength);

  // Both fixes are asked for, but only the tail's is offered: the count of 9 is right, and the 21
  // bytes must not be read as a tenth record.
  const ChildRun shown = Check({"--fix-count", "--fix-tail", table});
  EXPECT_EQ(shown.status, 1) << Describe(shown);
  EXPECT_EQ(Codes(shown.out), std::vector<std::string>{"garbage-tail"}) << shown.out;
  EXPECT_NE(shown.out.find(std::to_string(leftover.size()) + " bytes at offset " +
                           std::to_string(offset)),
            std::string::npos)
      << shown.out;
  EXPECT_EQ(shown.out.find("fix-count:"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("fix-tail: at offset " + std::to_string(offset) + ": " +
                           std::to_string(leftover.size()) + " bytes cut, 0x1A in their place"),
            std::string::npos)
      << shown.out;
  EXPECT_EQ(dir.Read("T.DBF"), original);

  const ChildRun applied = Check({"--fix-tail", "--apply", table});
  EXPECT_EQ(applied.status, 1) << Describe(applied);
  // The file is cut at offset 341 and one 0x1A is written there, which gives the same bytes as a
  // sound table of nine records with its marker.
  EXPECT_EQ(dir.Read("T.DBF"), SoundItems(9, true));
  EXPECT_EQ(dir.Read("T.DBF.tail"), leftover);
  EXPECT_EQ(Check({table}).status, 0);
  // the printed command writes the tail back
  const std::string marker = "fix-tail: to put them back: ";
  const size_t at = applied.out.find(marker);
  ASSERT_NE(at, std::string::npos) << Describe(applied);
  const std::string command =
      applied.out.substr(at + marker.size(), applied.out.find('\n', at) - at - marker.size());
  EXPECT_EQ(RunChild({"/bin/sh", "-c", command + " 2>/dev/null"}).status, 0) << command;
  EXPECT_EQ(dir.Read("T.DBF"), original);
  // a saved tail already there is never overwritten
  const ChildRun refused = Check({"--fix-tail", "--apply", table});
  EXPECT_EQ(refused.status, 2) << Describe(refused);
  EXPECT_EQ(dir.Read("T.DBF"), original);

  // records beyond the count before the tail are counted by --fix-count, the tail is not
  dir.Write("C.DBF", WithLe32(SoundItems(9, false), 4, 7) + std::string(2 * recordLength, '\0'));
  // The count says 7, nine records are there and 40 zero bytes follow, worth two more. The new
  // count has to be 9 and not 11.
  const ChildRun counted = Check({"--fix-count", dir / "C.DBF"});
  EXPECT_EQ(Codes(counted.out), (std::vector<std::string>{"garbage-tail", "count-below-file"}))
      << counted.out;
  EXPECT_NE(counted.out.find("(record count 7 -> 9)"), std::string::npos) << counted.out;
}

// A saved tail that cannot be written whole is removed, so that it does not stand in the
// way of the next try; the table is not written.
TEST(CheckFixes, ATailBackupThatCannotBeWrittenWholeIsRemoved) {
  // 29 zeros after nine records are more than one 20-byte record, enough for the checker to offer
  // a tail fix.
  TempDir dir("check");
  const std::string original = SoundItems(9, false) + std::string(29, '\0');
  dir.Write("T.DBF", original);
  platform::Files files;
  const check::TableReport report = check::CheckTable(files, dir / "T.DBF");
  ASSERT_TRUE(report.tailFix);
  // The hook stands in for a full disk. It returns ENOSPC for writes to the .tail file and 0,
  // which lets the call go on, for all others, so the table itself could still be written if the
  // fix tried to.
  files.SetFaultHook([&](platform::FileCall call, const std::string& path) {
    return call == platform::FileCall::Write && path.ends_with(".tail") ? ENOSPC : 0;
  });
  const check::FixResult result = check::ApplyTailFix(files, dir / "T.DBF", *report.tailFix);
  EXPECT_FALSE(result.applied);
  EXPECT_NE(result.error.find("the table was not written"), std::string::npos) << result.error;
  // A partial copy left behind would make the next attempt refuse, as an existing .tail file is
  // not overwritten.
  EXPECT_FALSE(dir.Exists("T.DBF.tail"));
  EXPECT_EQ(dir.Read("T.DBF"), original);
  // and the retry goes through
  files.SetFaultHook({});
  // The fix found before the failure is used again. That works because the table has not changed
  // in the meantime, so its offset still fits.
  EXPECT_TRUE(check::ApplyTailFix(files, dir / "T.DBF", *report.tailFix).applied);
  EXPECT_EQ(dir.Read("T.DBF"), SoundItems(9, true));
  EXPECT_EQ(CheckFindings(TABULON_CHECK_PROGRAM, dir / "T.DBF"), "");
}

// The header's record length is 21 and the fields add up to 20, so it is unclear where one record
// ends and a count taken from the file size would be a guess. Even with --apply nothing is written
// and no header is saved. The status is 1 for the finding, not 2, since declining is no failure.
TEST(CheckProgram, FixCountIsNotOfferedWhenTheRecordsCannotBeCounted) {
  TempDir dir("check");
  const std::string damaged = TableBuilder(Items())
                                  .RecordLength(Items().recordLength() + 1)
                                  .RecordCount(5)
                                  .AddRawRecord(std::string(21, ' '))
                                  .Bytes();
  dir.Write("D.DBF", damaged);
  const ChildRun run = Check({"--fix-count", "--apply", dir / "D.DBF"});
  EXPECT_EQ(run.status, 1) << Describe(run);
  EXPECT_NE(run.out.find("fix-count: none offered"), std::string::npos) << Describe(run);
  EXPECT_EQ(dir.Read("D.DBF"), damaged);
  EXPECT_FALSE(dir.Exists("D.DBF.hdr"));
}

// Parses the JSON lines in python3 and prints, per table: name, status, version, count,
// header length, record length, field names, and per finding code/level/records/offsets.
TEST(CheckProgram, JsonLinesParseAndCarryTheFacts) {
  TempDir dir("check");
  dir.Write("SHORT.DBF", WithLe32(SoundItems(10, false), 4, 12));
  dir.Write("GOOD.DBF", SoundItems(2));
  // The name holds a quote, a backslash, a control character and a byte that is not valid UTF-8,
  // which are the characters a JSON string cannot carry as they are.
  const std::string odd = std::string("Q\"\\\x01\xFF") + ".DBF";
  dir.Write(odd, SoundItems(1));
  const ChildRun run = Check({"--json", "--fix-count", dir.path()});
  EXPECT_EQ(run.status, 1) << Describe(run);
  dir.Write("out.json", run.out);
  // Opening the file as UTF-8 and parsing line by line is a test in itself: a raw 0xFF or a line
  // break inside an object would stop python3 with an error, and the status check below would
  // fail.
  const ChildRun parsed = RunChild(
      {"/usr/bin/env", "python3", "-c",
       "import json,sys\n"
       "for line in open(sys.argv[1], encoding='utf-8'):\n"
       "  o = json.loads(line)\n"
       "  print(o['path'].rsplit('/', 1)[1].encode('unicode_escape').decode(), o['status'],\n"
       "        o['version'], o['version_meaning'], o['record_count'], o['header_length'],\n"
       "        o['record_length'], o['file_size'], ','.join(f['name'] + f['type'] +\n"
       "        str(f['length']) + '@' + str(f['record_offset']) for f in o['fields']))\n"
       "  for f in o['findings']:\n"
       "    print(' ', f['code'], f['level'], f['records'], f['offsets'])\n"
       "  if 'count_fix' in o: print(' ', o['count_fix'])\n",
       dir / "out.json"});
  const int h = Items().headerLength();
  const int r = Items().recordLength();
  // Each entry is name, type, length and record offset. Offsets count from 1 with the deletion
  // flag as byte 1, so ITEM is at 2, QTY at 2 + 6 = 8, DUE at 12 and PAID at 20.
  const std::string fields = "ITEMC6@2,QTYN4@8,DUED8@12,PAIDL1@20";
  const std::string facts = " 3 dBASE III without memo ";
  EXPECT_EQ(parsed.status, 0) << Describe(parsed);
  // GOOD.DBF is 161 + 2 x 20 + 1 = 202 bytes. For SHORT.DBF, without a marker, 161 + 200 = 361 is
  // both the file size and the offset of record 11, the first one absent. 'applied' is False as
  // --apply was not given.
  EXPECT_EQ(parsed.out,
            "GOOD.DBF clean" + facts + "2 " + std::to_string(h) + " " + std::to_string(r) + " " +
                std::to_string(h + 2 * r + 1) + " " + fields + "\n" +
                "Q\"\\\\\\x01\\xff.DBF clean" + facts + "1 " + std::to_string(h) + " " +
                std::to_string(r) + " " + std::to_string(h + r + 1) + " " + fields + "\n" +
                "SHORT.DBF errors" + facts + "12 " + std::to_string(h) + " " + std::to_string(r) +
                " " + std::to_string(h + 10 * r) + " " + fields + "\n" +
                "  count-exceeds-file error [11] [" + std::to_string(h + 10 * r) + "]\n" +
                "  {'offered': True, 'offset': 4, 'old_bytes': '0c000000', 'new_bytes': "
                "'0a000000', 'old_count': 12, 'new_count': 10, 'applied': False}\n")
      << Describe(run);
}

TEST(CheckProgram, SampleTablesListTheirDamage) {
  // Runs in the source directory with a relative path, so the report's lines begin with
  // "examples/" wherever the source tree lies.
  const ChildRun run = Check({"examples"}, TABULON_SOURCE_DIR);
  EXPECT_EQ(run.status, 1) << Describe(run);
  EXPECT_NE(run.out.find("examples/DAMAGED.DBF: error record-length-mismatch: record length 32, "
                         "but the 3 fields take 30 bytes + 1 for the deletion flag = 31"),
            std::string::npos)
      << Describe(run);
  EXPECT_NE(run.out.find("examples/SHORTED.DBF: error count-exceeds-file: header says 12 "
                         "records, the file holds 10 and 0 bytes of an 11th\n"),
            std::string::npos);
  // the sample indexes hold their tables' keys: none is out of step
  EXPECT_EQ(run.out.find(" index-"), std::string::npos) << run.out;
  // its memo file is beside it: no memo finding
  EXPECT_EQ(run.out.find("examples/CUSTOMER.DBF: error"), std::string::npos);
}

TEST(CheckProgram, RealWorldTablesGiveTheirFindings) {
  TABULON_SKIP_WITHOUT_REAL_WORLD();
  // Serves twice: each table is checked by itself against its codes, and the number of entries
  // must equal the number of tables the run over the whole directory finds. A table added to the
  // directory therefore needs an entry here and new totals below.
  const std::map<std::string, std::vector<std::string>> expected = {
      {"cp1251.dbf", {"language-driver"}},
      {"dbase_02.dbf", {"unsupported-version"}},
      {"dbase_03.dbf", {}},
      {"dbase_03_cyrillic.dbf", {"language-driver"}},
      {"dbase_30.dbf", {"language-driver"}},
      {"dbase_31.dbf", {"language-driver", "no-end-marker"}},
      {"dbase_32.dbf", {"language-driver"}},
      {"dbase_83.dbf", {}},
      {"dbase_83_missing_memo.dbf", {"memo-file-missing"}},
      {"dbase_8b.dbf", {}},
      // read as level 7: its Description field names 10 memo blocks, and no .dbt came with it
      {"dbase_8c.dbf", {"memo-file-missing"}},
      {"dbase_f5.dbf", {}},
      // Visual FoxPro keeps the long field names in the database container, and the tag
      // keys use them (contact_type_id for CONTACT_TY); every tag is in step with its table
      {"foxprodb/calls.dbf", {"language-driver"}},
      {"foxprodb/contacts.dbf", {"language-driver"}},
      {"foxprodb/setup.dbf", {"language-driver"}},
      {"foxprodb/types.dbf", {"language-driver"}},
      {"mazovia.dbf", {"language-driver", "bad-deletion-flag"}},
      {"polygon.dbf", {"no-end-marker"}},
  };
  const std::string root = RealWorldDir();
  for (const auto& [name, codes] : expected) {
    const ChildRun run = Check({root + name});
    EXPECT_EQ(Codes(run.out), codes) << name << "\n" << Describe(run);
    // True for an empty list as well, which is right: no findings and info findings both exit with
    // 0. A test table with another info code would need that code added here.
    const bool clean = std::all_of(codes.begin(), codes.end(), [](const std::string& code) {
      return code == "language-driver" || code == "no-end-marker";
    });
    EXPECT_EQ(run.status, clean ? 0 : 1) << name;
  }
  const ChildRun all = Check({"-r", root});
  EXPECT_EQ(all.status, 1) << Describe(all);
  EXPECT_NE(all.out.find(std::to_string(expected.size()) + " tables checked: 14 clean, 1 with "
                                                           "warnings, 3 with errors, 0 unreadable"),
            std::string::npos)
      << Describe(all);
  EXPECT_NE(all.out.find("dbase_02.dbf Is Not A dBASE III Table"), std::string::npos);
  EXPECT_NE(all.out.find("dbase_8c.dbf: error memo-file-missing: memo field Description, but "
                         "no memo file beside the table (dbase_8c.dbt or dbase_8c.DBT); 10 "
                         "memo blocks are named\n"),
            std::string::npos);
  // its fields as level 7 lays them out, whole names and all
  const ChildRun level7 = Check({"--json", root + "dbase_8c.dbf"});
  EXPECT_NE(level7.out.find("\"version_meaning\":\"dBASE 7 with memo\""), std::string::npos)
      << Describe(level7);
  EXPECT_NE(level7.out.find("{\"name\":\"Length CM\",\"type\":\"N\",\"length\":20,"
                            "\"decimals\":4,\"record_offset\":76}"),
            std::string::npos)
      << Describe(level7);
  EXPECT_NE(all.out.find("language driver 0xC9: code page 1251 (Russian Windows)"),
            std::string::npos);
}

// The report over the real-world tables, line for line; above each finding, the bytes
// that make it.
TEST(CheckProgram, RealWorldReportReadsAsPinned) {
  TABULON_SKIP_WITHOUT_REAL_WORLD();
  const std::vector<std::string> expected = {
      // byte 29 is 0xC9
      "cp1251.dbf: info language-driver: language driver 0xC9: code page 1251 (Russian "
      "Windows)",
      // byte 0 is 0x02; read as dBASE III, bytes 8-9 give a header length of 19,781 in a file
      // of 2,048 bytes (dBASE II keeps its 9 records and length 127 in bytes 1-2 and 6-7)
      "dbase_02.dbf: error unsupported-version: version byte 0x02 with values that cannot fit "
      "the file: a dBASE II table, a format this program does not read (\"dbase_02.dbf Is Not "
      "A dBASE III Table\")",
      "dbase_03.dbf: clean",
      // byte 29 is 0xF0; the names and values are UTF-8 ("ШАР" is d0 a8 d0 90 d0 a0)
      "dbase_03_cyrillic.dbf: info language-driver: language driver 0xF0: UTF-8",
      // byte 29 is 0x03
      "dbase_30.dbf: info language-driver: language driver 0x03: code page 1252 (Windows ANSI)",
      // byte 29 is 0x03
      "dbase_31.dbf: info language-driver: language driver 0x03: code page 1252 (Windows ANSI)",
      // 648 + 77 records of 95 bytes end the file at 7,963, and its last byte is 0x00
      "dbase_31.dbf: info no-end-marker: no end-of-file marker (0x1A) after the last record, "
      "at offset 7963",
      // byte 29 is 0x03
      "dbase_32.dbf: info language-driver: language driver 0x03: code page 1252 (Windows ANSI)",
      "dbase_83.dbf: clean",
      // version 0x83 and an M field DESC; no .dbt beside it, and all 67 records hold a block
      // number in DESC
      "dbase_83_missing_memo.dbf: error memo-file-missing: memo field DESC, but no memo file "
      "beside the table (dbase_83_missing_memo.dbt or dbase_83_missing_memo.DBT); 67 memo "
      "blocks are named",
      "dbase_8b.dbf: clean",
      // version 0x8C, level-7 descriptors; no .dbt beside it, and the 10 records name blocks
      // 834, 666, 2, 1, 85, 168, 251, 334, 417 and 500 at record offset 96
      "dbase_8c.dbf: error memo-file-missing: memo field Description, but no memo file beside "
      "the table (dbase_8c.dbt or dbase_8c.DBT); 10 memo blocks are named",
      "dbase_f5.dbf: clean",
      // byte 29 is 0x03 in each of the four; their CDX tags use the long names of the .DBC
      // and are in step with the records
      "foxprodb/calls.dbf: info language-driver: language driver 0x03: code page 1252 "
      "(Windows ANSI)",
      "foxprodb/contacts.dbf: info language-driver: language driver 0x03: code page 1252 "
      "(Windows ANSI)",
      "foxprodb/setup.dbf: info language-driver: language driver 0x03: code page 1252 "
      "(Windows ANSI)",
      "foxprodb/types.dbf: info language-driver: language driver 0x03: code page 1252 "
      "(Windows ANSI)",
      // byte 29 is 0x69, whose code page no reader decodes
      "mazovia.dbf: info language-driver: language driver 0x69: Mazovia (Polish) MS-DOS, a code "
      "page this program does not show",
      // the flags at 360 and 378, where the header length and the record length 18 put the
      // records, are 0x00; the size 397 is these two records and 0x1A
      "mazovia.dbf: warning bad-deletion-flag: 2 records have deletion flags neither blank nor "
      "\"*\": 1, 2",
      // a header length of 33 and one record of 1 byte (its flag, 0x20) end the file at 34
      "polygon.dbf: info no-end-marker: no end-of-file marker (0x1A) after the last record, at "
      "offset 34",
      "18 tables checked: 14 clean, 1 with warnings, 3 with errors, 0 unreadable",
  };
  const std::string root = RealWorldDir();
  const ChildRun run = Check({"-r", root});
  EXPECT_EQ(run.status, 1) << Describe(run);
  std::vector<std::string> lines;
  std::istringstream out(run.out);
  // Removes the directory from the front of a line so that the expected text does not depend on
  // where the tables lie. rfind with position 0 tests only the start of the line; the sum line has
  // no path and passes unchanged.
  for (std::string line; std::getline(out, line);)
    lines.push_back(line.rfind(root, 0) == 0 ? line.substr(root.size()) : line);
  EXPECT_EQ(lines, expected) << Describe(run);
}

// What dbfread decodes, one line per record: each value's repr.
std::string DbfreadValues(const std::string& table) {
  // Reads the table with an independent library, so that the checker's verdict is compared with
  // what another reader really gets from the same bytes.
  const std::string script = R"(
import sys, dbfread
for record in dbfread.DBF(sys.argv[1]):
    print(' '.join(repr(v) for v in record.values()))
)";
  const ChildRun run = RunChild({"/usr/bin/python3", "-c", script, table});
  EXPECT_EQ(run.status, 0) << Describe(run);
  return run.out;
}

TEST(CheckProgram, NullNumbersOfGdalAreNoDamage) {
  if (!std::filesystem::exists("/usr/bin/ogr2ogr")) GTEST_SKIP() << "gdal-bin is not installed";
  if (!std::filesystem::exists("/usr/lib/python3/dist-packages/dbfread"))
    GTEST_SKIP() << "python3-dbfread is not installed";
  TempDir dir("check");
  // Beta has no area, which ogr2ogr stores as a field of asterisks. The .csvt file beside it
  // declares the column types, so that area becomes a number field and not text.
  dir.Write("in.csv", "name,area\nAlpha,1.5\nBeta,\nGamma,-2\n");
  dir.Write("in.csvt", "String(10),Real\n");
  ASSERT_EQ(RunChild({"ogr2ogr", "-f", "ESRI Shapefile", dir / "ogr.dbf", dir / "in.csv"}).status,
            0);
  // the readers take the asterisks for no value
  EXPECT_EQ(DbfreadValues(dir / "ogr.dbf"), "'Alpha' 1.5\n'Beta' None\n'Gamma' -2.0\n");
  const ChildRun run = Check({dir / "ogr.dbf"});
  EXPECT_EQ(Codes(run.out), (std::vector<std::string>{"language-driver", "null-number"}))
      << Describe(run);
  EXPECT_NE(run.out.find("field area (N): 1 record holds a null value, a field of \"*\": 2"),
            std::string::npos)
      << Describe(run);
  EXPECT_EQ(run.status, 0);

  // the exponent form some writers store, read by dbfread as the number it is
  TableBuilder exponents;
  // Both values are 19 characters and fill the field. The second has its sign where the first has
  // a blank, so the two together cover the sign of the number and both signs of the exponent.
  exponents.AddField("AREA", 'N', 19, 11);
  exponents.AddRecord({" 1.00000000000e+000"}).AddRecord({"-2.50000000000e-003"});
  dir.Write("exp.dbf", exponents.EndMarker().Bytes());
  EXPECT_EQ(DbfreadValues(dir / "exp.dbf"), "1.0\n-0.0025\n");
  const ChildRun exp = Check({dir / "exp.dbf"});
  EXPECT_EQ(Codes(exp.out), std::vector<std::string>{}) << Describe(exp);
  EXPECT_EQ(exp.status, 0);
}

TEST(CheckProgram, TerminatorAndRecordStartAsDbfreadReadsThem) {
  if (!std::filesystem::exists("/usr/lib/python3/dist-packages/dbfread"))
    GTEST_SKIP() << "python3-dbfread is not installed";
  TempDir dir("check");
  const std::string sound = SoundItems(3);
  const size_t firstRecord = static_cast<size_t>(Items().headerLength());
  dir.Write("sound.dbf", sound);
  // The yardstick for the two changed copies: the line feed must leave these values as they are,
  // the inserted byte must not.
  const std::string values = DbfreadValues(dir / "sound.dbf");
  // a line feed for the terminator: dbfread reads every value as in the sound table
  dir.Write("lf.dbf", WithByte(sound, firstRecord - 1, '\n'));
  EXPECT_EQ(DbfreadValues(dir / "lf.dbf"), values);
  const ChildRun lf = Check({dir / "lf.dbf"});
  EXPECT_EQ(Codes(lf.out), std::vector<std::string>{"terminator-0a"}) << Describe(lf);
  // a byte after the terminator: read from the header length, no record is what was written
  std::string late = sound;
  late.insert(firstRecord, 1, '\0');
  dir.Write("late.dbf", late);
  // dbfread goes by the header length of 161, so it reads each record one byte off. This is why
  // the checker treats a shift as damage, with status 1, and not as a remark.
  EXPECT_NE(DbfreadValues(dir / "late.dbf"), values);
  const ChildRun shifted = Check({dir / "late.dbf"});
  EXPECT_EQ(Codes(shifted.out), std::vector<std::string>{"records-shifted"}) << Describe(shifted);
  EXPECT_EQ(shifted.status, 1);
}

TEST(CheckProgram, NoProgressLineOnAPipe) {
  TempDir dir("check");
  TableWriter writer(dir / "BIG.DBF", Items());
  const std::string record = Items().RecordBytes({"A", "1", "19940305", "T"});
  std::string block;
  for (int i = 0; i < 50000; ++i) block += record;
  // Twenty blocks of 50,000 records make a million records, some 20 MB, written in pieces so that
  // the table is not built in memory. The size gives a progress line the time to appear if one
  // were going to.
  for (int i = 0; i < 20; ++i) writer.AppendRecords(block);
  writer.Finish();
  const ChildRun run = Check({dir / "BIG.DBF"});
  EXPECT_EQ(run.status, 0) << Describe(run);
  EXPECT_EQ(run.err, "");
}

// Renders each manual page as the build makes it for installing, with man -l, or groff
// where man is missing, and fails on any warning the formatter gives.
TEST(ManualPages, RenderWithoutWarnings) {
  const bool haveMan = std::filesystem::exists("/usr/bin/man");
  const bool haveGroff = std::filesystem::exists("/usr/bin/groff");
  if (!haveMan && !haveGroff) GTEST_SKIP() << "neither man nor groff is installed";
  for (const char* page : {"tabulon.1", "tabulon-check.1"}) {
    SCOPED_TRACE(page);
    // Taken from the build directory, not the source, because the version looked for below has to
    // be in the finished page.
    const std::string path = std::string(TABULON_BINARY_DIR) + "/man/" + page;
    const ChildRun rendered =
        haveMan
            ? RunChild({"/usr/bin/env", "MANWIDTH=80", "/usr/bin/man", "--warnings", "-l", path})
            : RunChild({"/usr/bin/groff", "-man", "-Tutf8", "-ww", path});
    EXPECT_EQ(rendered.status, 0) << Describe(rendered);
    EXPECT_EQ(rendered.err, "") << Describe(rendered);
    EXPECT_NE(rendered.out.find("NAME"), std::string::npos);
    EXPECT_NE(rendered.out.find("SYNOPSIS"), std::string::npos);
    EXPECT_NE(rendered.out.find("tabulon " TABULON_VERSION), std::string::npos) << rendered.out;
  }
}

TEST(Install, PutsBothProgramsAndTheirManualPagesInPlace) {
  TempDir prefix("install");
  // The prefix is a temporary directory, so the test installs nothing into the system and needs no
  // special rights.
  const ChildRun run =
      RunChild({TABULON_CMAKE, "--install", TABULON_BINARY_DIR, "--prefix", prefix.path()});
  ASSERT_EQ(run.status, 0) << Describe(run);
  for (const char* file : {"bin/tabulon", "bin/tabulon-check", "share/man/man1/tabulon.1",
                           "share/man/man1/tabulon-check.1"})
    EXPECT_TRUE(std::filesystem::is_regular_file(prefix / file)) << file;
  // Starts the copies under the prefix rather than those in the build directory, which shows that
  // they still run after being installed.
  const ChildRun installed = RunChild({prefix / "bin/tabulon-check", "--version"});
  EXPECT_EQ(installed.out, "tabulon-check " TABULON_VERSION "\n");
  const ChildRun program = RunChild({prefix / "bin/tabulon", "--version"});
  EXPECT_EQ(program.out, "tabulon " TABULON_VERSION "\n");
  // Looks in the page's source text, where the version stands in quotes, so this check needs
  // neither man nor groff.
  for (const char* page : {"tabulon.1", "tabulon-check.1"})
    EXPECT_NE(ReadFileBytes(prefix / (std::string("share/man/man1/") + page))
                  .find("\"tabulon " TABULON_VERSION "\""),
              std::string::npos)
        << page;
}

}  // namespace
}  // namespace tabulon::testing
