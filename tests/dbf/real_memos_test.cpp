// Memo files written by real writers: python3-dbf at test time and the real-world fixtures,
// each memo checked against what another program's reader gets from the same files.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "dbf/format.h"
#include "dbf/memo.h"
#include "dbf/record_access.h"
#include "support/child_process.h"
#include "support/real_world.h"
#include "support/temp_dir.h"

namespace tabulon::dbf {
namespace {

using testing::ChildRun;
using testing::RunChild;
using testing::TempDir;

const std::string Python = "/usr/bin/python3";

bool Installed(const std::string& path) {
  return std::filesystem::exists(path);
}

// Writes, for every table named after the output file, one line per memo field of each
// active record: file name, record (counting active records from 1), field name and the
// memo's bytes in hex ("-" for none), as dbfread reads them, or python3-dbf without it.
const char* ReaderScript = R"(
import os, sys
out, tables = sys.argv[1], sys.argv[2:]
lines = []
try:
    import dbfread
    for path in tables:
        t = dbfread.DBF(path, encoding='latin-1', ignore_missing_memofile=False)
        memos = [f.name for f in t.fields if f.type == 'M']
        for n, record in enumerate(t, 1):
            for name in memos:
                v = record[name]
                if isinstance(v, str):
                    v = v.encode('latin-1')
                lines.append('%s %d %s %s' % (os.path.basename(path), n, name, v.hex() if v else '-'))
    reader = 'dbfread'
except ImportError:
    import dbf
    for path in tables:
        t = dbf.Table(path, codepage='cp437')
        t.open(dbf.READ_ONLY)
        memos = [f for f in t.field_names if t.field_info(f).field_type == ord('M')]
        n = 0
        for record in t:
            if dbf.is_deleted(record):
                continue
            n += 1
            for name in memos:
                v = record[name].encode('cp437')
                lines.append('%s %d %s %s' % (os.path.basename(path), n, name.upper(), v.hex() if v else '-'))
        t.close()
    reader = 'python3-dbf'
with open(out, 'w') as f:
    f.write(reader + '\n' + '\n'.join(lines) + '\n')
)";

std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    out += digits[static_cast<uint8_t>(c) >> 4];
    out += digits[static_cast<uint8_t>(c) & 15];
  }
  return out;
}

// The same lines as this program's reader gives them; a memo it cannot show gives its message.
std::vector<std::string> OurMemos(const std::string& path) {
  std::vector<std::string> lines;
  platform::Files files;
  Table table;
  table.path = path;
  auto opened = files.Open(path, platform::OpenMode::Read);
  EXPECT_TRUE(opened.has_value()) << path;
  if (!opened) return lines;
  table.handle = std::move(*opened);
  EXPECT_EQ(ReadTableHead(table.handle, table), HeadResult::Ok) << path;
  ComputeLayout(table);
  const std::string name = std::filesystem::path(path).filename();
  int active = 0;
  for (int64_t n = 1; n <= table.header.recordCount(); ++n) {
    EXPECT_EQ(ReadRecord(table, n), 0) << path << " " << n;
    if (table.record[0] == '*') continue;
    ++active;
    for (int f = 1; f <= table.fieldCount(); ++f) {
      if (table.field(f).type() != 'M') continue;
      const MemoRead read = ReadMemo(files, table, f);
      std::string shown = read.status == MemoStatus::Text    ? Hex(read.text)
                          : read.status == MemoStatus::Empty ? "-"
                                                             : MemoMessage(read, table);
      if (shown.empty()) shown = "-";
      lines.push_back(name + " " + std::to_string(active) + " " + FieldName(table, f) + " " +
                      shown);
    }
  }
  return lines;
}

// The other reader's lines for the tables; the first line of the file names the reader.
std::vector<std::string> TheirMemos(const TempDir& dir, const std::vector<std::string>& tables,
                                    std::string& reader) {
  std::vector<std::string> argv = {Python, "-c", ReaderScript, dir / "expected.txt"};
  argv.insert(argv.end(), tables.begin(), tables.end());
  const ChildRun run = RunChild(argv);
  EXPECT_EQ(run.status, 0) << Describe(run);
  std::istringstream in(dir.Read("expected.txt"));
  std::getline(in, reader);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// dbfread takes a dBASE IV block's length for the text's alone, though it counts the
// block's 8 header bytes too (dbase_8b.dbt: 20 for "First memo\r\n", whose 0x1F filler
// starts right after those 12 bytes), and cuts at the first 0x1F: it may read up to 8
// bytes past the memo, the remains of an earlier, longer text. Ours must then begin theirs.
bool SameMemo(const std::string& ours, const std::string& theirs, bool dbase4) {
  if (ours == theirs) return true;
  // 8 bytes are 16 hex digits
  return dbase4 && theirs.starts_with(ours) && theirs.size() - ours.size() <= 16;
}

void ExpectSameMemos(const TempDir& dir, const std::vector<std::string>& tables, size_t atLeast) {
  std::string reader;
  const std::vector<std::string> theirs = TheirMemos(dir, tables, reader);
  std::vector<std::string> ours;
  for (const std::string& table : tables) {
    const std::vector<std::string> lines = OurMemos(table);
    ours.insert(ours.end(), lines.begin(), lines.end());
  }
  EXPECT_GE(ours.size(), atLeast);
  ASSERT_EQ(ours.size(), theirs.size()) << reader;
  for (size_t i = 0; i < ours.size(); ++i) {
    const bool dbase4 = reader == "dbfread" && ours[i].starts_with("dbase_8b.dbf ");
    EXPECT_TRUE(SameMemo(ours[i], theirs[i], dbase4)) << reader << "\n"
                                                      << ours[i] << "\n"
                                                      << theirs[i];
  }
}

TEST(RealMemos, Python3DbfTablesReadAsAnotherReaderReadsThem) {
  if (!Installed(Python) || !Installed("/usr/lib/python3/dist-packages/dbf"))
    GTEST_SKIP() << "python3-dbf is not installed";
  TempDir dir;
  const std::string writer = R"(
import sys, dbf
out = sys.argv[1]
texts = ['First memo', '', 'Two lines\r\nof text', 'M\u00fcller & S\u00f6hne', 'x' * 1300 + '\r\nend']
for kind in ('db3', 'fp', 'vfp'):
    t = dbf.Table(out + '/' + kind + '.dbf', 'name C(8); note M; more M', dbf_type=kind,
                  codepage='cp437')
    t.open(dbf.READ_WRITE)
    for i, text in enumerate(texts):
        t.append(('r%d' % i, text, texts[-1 - i]))
    t.close()
)";
  const ChildRun written = RunChild({Python, "-c", writer, dir.path()});
  ASSERT_EQ(written.status, 0) << Describe(written);
  ExpectSameMemos(dir, {dir / "db3.dbf", dir / "fp.dbf", dir / "vfp.dbf"}, 30);
}

TEST(RealMemos, RealWorldMemoFilesReadAsAnotherReaderReadsThem) {
  TABULON_SKIP_WITHOUT_REAL_WORLD();
  if (!Installed(Python)) GTEST_SKIP() << "/usr/bin/python3 is not installed";
  const std::string d = testing::RealWorldDir();
  TempDir dir;
  ExpectSameMemos(
      dir, {d + "dbase_83.dbf", d + "dbase_8b.dbf", d + "dbase_f5.dbf", d + "dbase_30.dbf"}, 100);
}

TEST(RealMemos, ExampleCustomerMemosReadAsAnotherReaderReadsThem) {
  if (!Installed(Python)) GTEST_SKIP() << "/usr/bin/python3 is not installed";
  TempDir dir;
  ExpectSameMemos(dir, {std::string(TABULON_SOURCE_DIR) + "/examples/CUSTOMER.DBF"}, 15);
}

TEST(RealMemos, FirstRecordAsItsYamlSays) {
  TABULON_SKIP_WITHOUT_REAL_WORLD();
  const std::string d = testing::RealWorldDir();
  platform::Files files;
  Table table;
  table.path = d + "dbase_83.dbf";
  table.handle = *files.Open(table.path, platform::OpenMode::Read);
  ASSERT_EQ(ReadTableHead(table.handle, table), HeadResult::Ok);
  ComputeLayout(table);
  ASSERT_EQ(ReadRecord(table, 1), 0);
  const MemoRead read = ReadMemo(files, table, 12);
  ASSERT_EQ(read.status, MemoStatus::Text) << MemoMessage(read, table);
  // the yml keeps the text as a double-quoted string with \r and \n escapes
  std::string quoted = "\"";
  for (char c : read.text) quoted += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
  quoted += "\"";
  EXPECT_NE(testing::ReadFileBytes(d + "dbase_83_record_0.yml").find(quoted), std::string::npos)
      << quoted;

  // the same table without its memo file
  Table missing;
  missing.path = d + "dbase_83_missing_memo.dbf";
  missing.handle = *files.Open(missing.path, platform::OpenMode::Read);
  ASSERT_EQ(ReadTableHead(missing.handle, missing), HeadResult::Ok);
  ComputeLayout(missing);
  ASSERT_EQ(ReadRecord(missing, 1), 0);
  EXPECT_EQ(MemoMessage(ReadMemo(files, missing, 12), missing),
            "No Memo File For: dbase_83_missing_memo.dbf");
}

}  // namespace
}  // namespace tabulon::dbf
