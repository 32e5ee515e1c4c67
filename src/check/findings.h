#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tabulon::check {

enum class Level { Info, Warning, Error };
// "info", "warning", "error"
const char* LevelName(Level level);

// A kind of finding. The code is stable for scripts, which match on it; the manual page of
// tabulon-check lists every code under its level, and a test holds the two in step.
struct FindingCode {
  std::string_view code;
  Level level;
  // The level of a milder case the line names; for most codes the level itself.
  Level milder;
  std::string_view line;

  // This code at its milder level.
  constexpr FindingCode Milder() const { return {code, milder, milder, line}; }
};

inline constexpr FindingCode FindingCodes[] = {
    {"not-a-table", Level::Error, Level::Error, "fewer bytes than the 32 of a table header"},
    {"unsupported-version", Level::Error, Level::Error,
     "a dBASE II table, or a dBASE 7 table with a field type its layout does not define"},
    {"bad-header-length", Level::Error, Level::Error,
     "a header length the table is refused for: it puts the records over the header"},
    {"bad-record-length", Level::Error, Level::Error,
     "a record length the table is refused for: 0, no room for the deletion flag"},
    {"descriptors-cut", Level::Error, Level::Error, "the file ends inside the field descriptors"},
    {"terminator-missing", Level::Error, Level::Error,
     "no 0x0D starts a descriptor slot before the records"},
    {"records-shifted", Level::Error, Level::Error,
     "the records start at another offset than the header length: their deletion flags line "
     "up there"},
    {"header-length-mismatch", Level::Error, Level::Warning,
     "the header length disagrees with the descriptors and their terminator; a warning where "
     "bytes lie between"},
    {"record-length-mismatch", Level::Error, Level::Error,
     "the record length is not the sum of the field lengths + 1"},
    {"count-exceeds-file", Level::Error, Level::Error,
     "the header counts more records than the file holds"},
    {"count-below-file", Level::Error, Level::Error,
     "the file holds more records than the header counts"},
    {"header-area-cut", Level::Error, Level::Error, "the file ends before the header length"},
    {"memo-file-missing", Level::Error, Level::Warning,
     "memo fields and no memo file beside the table; a warning when no record names a block"},
    {"memo-block-beyond-end", Level::Error, Level::Error,
     "records name memo blocks past the memo file's end"},
    {"memo-file-unreadable", Level::Error, Level::Error, "the memo file cannot be read"},
    {"memo-header-bad", Level::Error, Level::Error,
     "the memo file's header leaves no block to read"},
    {"index-corrupt", Level::Error, Level::Error,
     "an index page that cannot be trusted: outside the file, of the wrong kind, too many "
     "keys, or reached twice"},
    {"index-order", Level::Error, Level::Error, "index keys out of the index's order"},

    {"terminator-0a", Level::Warning, Level::Warning,
     "0x0A where the header length puts the descriptor terminator 0x0D"},
    {"bytes-after-data", Level::Warning, Level::Warning,
     "bytes after the last record, beyond one 0x1A"},
    {"garbage-tail", Level::Warning, Level::Warning,
     "whole records' worth of only 0x00 and 0x1A after the last record: a tail, not records"},
    {"bad-deletion-flag", Level::Warning, Level::Warning, "deletion flags neither blank nor *"},
    {"bad-number", Level::Warning, Level::Warning, "N and F values other programs refuse"},
    {"bad-date", Level::Warning, Level::Warning, "D values neither 8 digits nor blanks"},
    {"bad-logical", Level::Warning, Level::Warning,
     "L values other than T, F, Y, N, ? and a blank"},
    {"memo-value-bad", Level::Warning, Level::Warning, "M values that name no block number"},
    {"unknown-version", Level::Warning, Level::Warning,
     "a version byte this program does not know"},
    {"index-key-foreign", Level::Warning, Level::Warning,
     "an index file beside the table whose key names a field the table lacks"},
    {"index-unreadable", Level::Warning, Level::Warning,
     "an index file beside the table whose header cannot be read"},
    {"index-damaged", Level::Warning, Level::Warning,
     "an index file beside the table whose tag directory is damaged"},
    {"index-stale", Level::Warning, Level::Warning,
     "an index out of step with its table: keys missing, extra or different"},

    {"no-end-marker", Level::Info, Level::Info, "no 0x1A after the last record"},
    {"null-number", Level::Info, Level::Info,
     "N and F values of asterisks only, the NULL that GDAL and shapelib write"},
    {"language-driver", Level::Info, Level::Info, "byte 29 and the code page it names"},
    {"index-not-checked", Level::Info, Level::Info,
     "an index whose keys are not compared with the table, and why"},
};

// Not constexpr: a code the table lacks makes the lookup below fail to compile here.
void NoSuchFindingCode();

// The row of a code, looked up while compiling.
consteval const FindingCode& Code(std::string_view code) {
  for (const FindingCode& row : FindingCodes) {
    if (row.code == code) return row;
  }
  NoSuchFindingCode();
  return FindingCodes[0];
}

// At most this many record numbers (and offsets) are kept for a finding.
inline constexpr size_t FirstRecords = 10;

// Records that break one rule in one field (or the flag byte): how many, and the first.
struct Tally {
  int64_t count = 0;
  std::vector<int64_t> records;
  std::vector<int64_t> offsets;

  void Add(int64_t recordNumber, int64_t fileOffset) {
    if (count++ < static_cast<int64_t>(FirstRecords)) {
      records.push_back(recordNumber);
      offsets.push_back(fileOffset);
    }
  }
  // Adds what another worker found: the first record numbers of both, in order.
  void Merge(const Tally& other);
};

// One thing found in a table. The text carries the numbers.
struct Finding {
  Level level = Level::Info;
  std::string code;
  std::string text;
  std::vector<int64_t> records;  // the first record numbers concerned, from 1
  std::vector<int64_t> offsets;  // the file offsets of what is named, from 0
};

// Appends a finding of the code, at the code's level.
void AddFinding(std::vector<Finding>& findings, const FindingCode& code, std::string text,
                std::vector<int64_t> records = {}, std::vector<int64_t> offsets = {});

}  // namespace tabulon::check
