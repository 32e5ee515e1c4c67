/*
 * Formats table records as CSV lines and streams them into a file that gets its name only when it
 * is complete. CsvTarget drives this: Create opens the file and writes the names' line, Add has
 * CsvRows format one record into a reused buffer, and Finish places the file. CsvRows cuts each
 * field's bytes out of the record, converts them by field type and quotes the result where needed.
 * Create must succeed before the first Add, and the table must outlive the target, which refers to
 * it.
 */
#include "query/csv_target.h"

#include <algorithm>
#include <cerrno>

#include "dbf/format.h"
#include "platform/code_pages.h"
#include "platform/text.h"

namespace tabulon::query {

namespace {

constexpr const char* CsvLineEnd = "\r\n";

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Neither non-digits nor overflow is checked here: CsvDate passes at most four characters, after
// AllDigits has accepted them.
int Number(std::string_view digits) {
  int n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

// month indexes Days, so it must be 1 to 12. February has 28 days in 1900 (divisible by 100 but
// not by 400) and 29 in 2000.
int DaysIn(int year, int month) {
  constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return month == 2 && leap ? 29 : Days[month - 1];
}

// T, t, Y, y are true; F, f, N, n false; "?", a blank and every other byte no value.
std::string CsvLogical(std::string_view bytes) {
  const std::string value = platform::Trim(bytes);
  if (value.size() != 1) return "";
  const char c = value[0];
  if (c == 'T' || c == 't' || c == 'Y' || c == 'y') return "T";
  if (c == 'F' || c == 'f' || c == 'N' || c == 'n') return "F";
  return "";
}

std::string CsvNumber(std::string_view bytes) {
  std::string value = platform::Trim(bytes);
  // GDAL and shapelib fill a null number with asterisks
  if (!value.empty() && value.find_first_not_of('*') == std::string::npos) value.clear();
  return value;
}

}  // namespace

bool IsCsvTarget(const std::string& path) {
  // The length is tested first because size() - 4 would wrap round for a shorter path, and substr
  // would throw.
  return path.size() >= 4 && platform::Upper(path.substr(path.size() - 4)) == ".CSV";
}

void AppendCsvField(std::string& out, std::string_view value) {
  if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(value);
    return;
  }
  out += '"';
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string CsvDate(std::string_view bytes) {
  if (bytes.size() != 8 || !AllDigits(bytes)) return "";
  const int year = Number(bytes.substr(0, 4));
  const int month = Number(bytes.substr(4, 2));
  const int day = Number(bytes.substr(6, 2));
  // The month is checked before DaysIn uses it as an index. 20240229 passes and gives 2024-02-29;
  // 20230229 gives an empty value.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysIn(year, month)) return "";
  return std::string(bytes.substr(0, 4)) + "-" + std::string(bytes.substr(4, 2)) + "-" +
         std::string(bytes.substr(6, 2));
}

CsvRows::CsvRows(const platform::Files& files, const dbf::Table& table, std::vector<int> fields)
    : table_(table), fields_(std::move(fields)), memos_(files, table) {
  // fields has been moved from by now, so the test must read fields_. Field numbers count from 1.
  if (fields_.empty())
    for (int f = 1; f <= table.fieldCount(); ++f) fields_.push_back(f);
}

void CsvRows::AppendHeader(std::string& out) const {
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (i > 0) out += ',';
    AppendCsvField(out,
                   platform::DecodeTableText(dbf::FieldName(table_, fields_[i]), table_.codePage));
  }
  out += CsvLineEnd;
}

std::string CsvRows::Value(int f, std::string_view bytes) {
  switch (table_.field(f).type()) {
    case 'N':
    case 'F':
      return CsvNumber(bytes);
    case 'D':
      return CsvDate(bytes);
    case 'L':
      return CsvLogical(bytes);
    case 'M': {
      const dbf::MemoRead read = memos_.Read(bytes);
      if (read.status == dbf::MemoStatus::Text)
        return platform::DecodeTableText(read.text, table_.codePage);
      // An empty memo is not counted, and the post-increment lets only the first unreadable one
      // store its message: after three of them memosNotRead_ is 3 and the message is still the
      // first one's.
      if (read.status != dbf::MemoStatus::Empty && memosNotRead_++ == 0)
        firstMemoMessage_ = dbf::MemoMessage(read, table_);
      return "";
    }
    default:
      return platform::DecodeTableText(platform::TrimRight(bytes), table_.codePage);
  }
}

void CsvRows::AppendRecord(std::string_view record, std::string& out) {
  for (size_t i = 0; i < fields_.size(); ++i) {
    const int f = fields_[i];
    const size_t offset = table_.field(f).recordOffset();
    // recordOffset counts from 1, so a field at offset 2 starts at index 1, just after the flag. A
    // field outside the record becomes an empty value instead of being skipped, which keeps the
    // columns in line with the header.
    const std::string_view bytes =
        offset >= 1 && offset <= record.size()
            ? record.substr(offset - 1, static_cast<size_t>(table_.field(f).Length()))
            : std::string_view();
    if (i > 0) out += ',';
    const std::string value = Value(f, bytes);
    // a line of one empty value would be an empty line, which readers skip as no record
    if (fields_.size() == 1 && value.empty())
      out += "\"\"";
    else
      AppendCsvField(out, value);
  }
  out += CsvLineEnd;
}

namespace {

class CsvTarget : public ExtractTarget {
 public:
  CsvTarget(const platform::Files& files, const dbf::Table& table, const std::string& path,
            bool replace, std::vector<int> fields)
      : rows_(files, table, std::move(fields)), file_(files, path, replace) {}

  bool Create(int* error) {
    if (!file_.Create(error)) return false;
    line_.clear();
    rows_.AppendHeader(line_);
    return file_.Append(line_);
  }

  bool Add(std::string_view record) override {
    line_.clear();
    rows_.AppendRecord(record, line_);
    return file_.Append(line_);
  }

  TargetEnd Finish(bool stopped) override {
    // The file stays unplaced here, and PlacedFile's destructor discards the temporary.
    if (stopped) return TargetEnd::Stopped;
    return file_.failed() ? TargetEnd::Failed : PlacedEnd(file_.Place());
  }

  std::string Afterword() const override {
    if (rows_.memosNotRead() == 0) return "";
    return "Memos Not Read:" + platform::MessageNumber(rows_.memosNotRead()) + ", " +
           rows_.firstMemoMessage();
  }

 private:
  CsvRows rows_;
  PlacedFile file_;
  std::string line_;
};

}  // namespace

std::unique_ptr<ExtractTarget> MakeCsvTarget(const platform::Files& files, const dbf::Table& table,
                                             const std::string& path, bool replace,
                                             std::vector<int> fields, int* error) {
  auto target = std::make_unique<CsvTarget>(files, table, path, replace, std::move(fields));
  if (!target->Create(error)) return nullptr;
  return target;
}

}  // namespace tabulon::query
