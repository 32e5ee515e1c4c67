#pragma once

#include <string>
#include <vector>

#include "browser/browser_state.h"
#include "dbf/table.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "support/scenario.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"
#include "ui/ui.h"

namespace tabulon::testing {

// The browser driven directly: a table written into a fresh directory and loaded as the
// Structure screen loads it, the headless console, the fake clock and the real file layer.
struct BrowserRun {
  explicit BrowserRun(const TableBuilder& table, bool fieldView = true);

  // Runs the browser on the keys. Returns the key that ended it, or 0 when it waited for
  // a key after the script had run out (the screen then shows where it waited).
  int Run(const std::vector<int>& keys);

  std::string Text(int row) const;  // trailing blanks removed
  std::string Row(int row) const { return console.grid().RowText(row); }
  // The CP437 characters of count cells from (row, col).
  std::string Chars(int row, int col, int count) const;
  uint8_t Attr(int row, int col) const { return console.grid().Attr(row, col); }
  // The attributes of row's columns first..last, when they are all one value; else -1.
  int AttrOf(int row, int first, int last) const;
  std::vector<std::string> Messages() const { return clock.Texts(); }
  std::string FileBytes() const { return dir.Read(name); }
  // The bytes of record n (from 1) in the file.
  std::string RecordBytes(int n) const;

  TempDir dir;
  std::string name = "T.DBF";
  std::string original;  // the file's bytes as written
  platform::HeadlessConsole console;
  platform::FakeClock clock;
  ui::Ui ui{console, clock};
  platform::Files files;
  // what the browser's caller owns
  struct {
    dbf::Table table;
    browser::BrowserState browser;
    std::string searchText;
    int32_t startRecord = 0;
  } session;
};

// n records of one C field NAME of 10 holding "R1", "R2", ...
TableBuilder Numbered(int n);

}  // namespace tabulon::testing
