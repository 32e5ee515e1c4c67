/*
 * Writes small tables to disk and runs the record browser on them with scripted keys. The
 * constructor loads the table's head into the session, Run works on that session, and RecordBytes
 * reads the file again, so it sees what the run wrote.
 */
#include "browser/browser_fixture.h"

#include <gtest/gtest.h>

#include "browser/record_browser.h"
#include "dbf/format.h"

namespace tabulon::testing {

BrowserRun::BrowserRun(const TableBuilder& table, bool fieldView, bool monochrome)
    : Headless(monochrome) {
  original = table.Bytes();
  dir.Write(name, original);
  session.table.path = dir / name;
  std::optional<platform::File> file = files.Open(session.table.path, platform::OpenMode::Read);
  EXPECT_TRUE(file.has_value());
  // EXPECT_TRUE records a failure but lets the constructor go on, so the optional is tested again
  // before it is dereferenced.
  if (file) {
    EXPECT_EQ(dbf::ReadTableHead(*file, session.table), dbf::HeadResult::Ok);
    dbf::ComputeLayout(session.table);
  }
  session.browser.fieldView = fieldView;
}

std::optional<browser::BrowserExit> BrowserRun::Run(const std::vector<int>& keys) {
  console.AddKeys(keys);
  try {
    return browser::RunBrowser({.shared = {.ui = ui,
                                           .files = files,
                                           .printer = printer,
                                           .state = session.browser,
                                           .searchText = session.searchText,
                                           .undo = session.undo,
                                           .recordClipboard = session.recordClipboard},
                                .table = session.table},
                               {.startRecord = startRecord});
  } catch (const platform::KeyScriptExhausted&) {
    return std::nullopt;
  }
}

std::string BrowserRun::RecordBytes(int64_t n) const {
  return RecordOf(FileBytes(), session.table.header.headerLength(),
                  session.table.header.recordLength(), n);
}

std::string RecordOf(const std::string& file, int headerLength, int recordLength, int64_t n) {
  // Records count from 1: with headerLength 97 and recordLength 14, record 3 starts at 97 + 2 * 14
  // = 125. An offset at or past the end gives an empty string; a record the file cuts short gives
  // just the bytes present.
  const size_t at = static_cast<size_t>(headerLength) +
                    static_cast<size_t>(n - 1) * static_cast<size_t>(recordLength);
  return at < file.size() ? file.substr(at, static_cast<size_t>(recordLength)) : "";
}

TableBuilder NameAndAge() {
  TableBuilder b;
  b.AddField("NAME", 'C', 10).AddField("AGE", 'N', 3);
  b.AddRecord({"SMITH", "42"}).AddRecord({"JONES", "7"}).AddRecord({"BROWN", "19"});
  return b;
}

TableBuilder Numbered(int n) {
  TableBuilder b;
  b.AddField("NAME", 'C', 10);
  // With n = 0 the loop adds nothing, which leaves a table with its field but no records.
  for (int i = 1; i <= n; ++i) b.AddRecord({"R" + std::to_string(i)});
  return b;
}

}  // namespace tabulon::testing
