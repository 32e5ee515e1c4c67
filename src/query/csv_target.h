#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/memo.h"
#include "dbf/table.h"
#include "platform/files.h"
#include "query/extract_target.h"

namespace tabulon::query {

// A CSV target: the name ends in ".CSV", letters of either case ("OUT.DBF.CSV" too).
bool IsCsvTarget(const std::string& path);

// Appends a value as one field of a CSV line (RFC 4180): in double quotes, with its quotes
// doubled, when it holds a comma, a quote, a CR or a LF; as it is otherwise.
void AppendCsvField(std::string& out, std::string_view value);

// A date field's bytes as YYYY-MM-DD; empty when they are blank or no date of the calendar.
std::string CsvDate(std::string_view bytes);

// The records of a table as the lines of a CSV file, in UTF-8 with CR LF line ends: a
// function of one record's bytes (the memo file aside), so that any loop over the records
// can feed it.
class CsvRows {
 public:
  // fields: the fields in the order the lines hold them; empty for all of them.
  CsvRows(const platform::Files& files, const dbf::Table& table, std::vector<int> fields);

  // The first line: the fields' names.
  void AppendHeader(std::string& out) const;
  // The record's line: C values without trailing blanks; N and F without blanks around
  // (empty when only asterisks, the null of some writers); D as YYYY-MM-DD; L as T or F
  // (empty for "?", a blank and anything else); M as the memo's text. C and M text, and
  // the bytes of any other type taken as C, are the table's code page decoded.
  void AppendRecord(std::string_view record, std::string& out);

  // Memos that could not be read (their values are left empty), and why the first was not.
  int64_t memosNotRead() const { return memosNotRead_; }
  const std::string& firstMemoMessage() const { return firstMemoMessage_; }

 private:
  std::string Value(int f, std::string_view bytes);

  const dbf::Table& table_;
  std::vector<int> fields_;
  dbf::MemoFile memos_;
  int64_t memosNotRead_ = 0;
  std::string firstMemoMessage_;
};

// A CSV file of the records that are not marked deleted (the pass leaves those out), the
// names' line first; placed under its name when whole, as every extract target is.
std::unique_ptr<ExtractTarget> MakeCsvTarget(const platform::Files& files, const dbf::Table& table,
                                             const std::string& path, bool replace,
                                             std::vector<int> fields, int* error);

}  // namespace tabulon::query
