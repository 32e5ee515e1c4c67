#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "browser/browser_context.h"
#include "support/scenario.h"
#include "support/table_builder.h"

namespace tabulon::testing {

// The browser driven directly: a table written into a fresh directory and loaded as the
// Structure screen loads it, the headless console, the fake clock and the real file layer.
struct BrowserRun : Headless {
  explicit BrowserRun(const TableBuilder& table, bool fieldView = true, bool monochrome = false);

  // Runs the browser on the keys. Returns how it ended, or nothing when it waited for a
  // key after the script had run out (the screen then shows where it waited).
  std::optional<browser::BrowserExit> Run(const std::vector<int>& keys);

  std::string FileBytes() const { return dir.Read(name); }
  std::string Path() const { return dir / name; }
  // The bytes of record n (from 1) in the file.
  std::string RecordBytes(int64_t n) const;

  std::string name = "T.DBF";
  std::string original;     // the file's bytes as written
  int64_t startRecord = 0;  // where the run starts
};

// A browser run's end of that kind that made no file.
inline browser::BrowserExit Ended(
    browser::BrowserExit::Kind kind = browser::BrowserExit::Kind::Back) {
  return {.kind = kind};
}

// The bytes of record n (from 1) of a table file's bytes.
std::string RecordOf(const std::string& file, int headerLength, int recordLength, int64_t n);

// NAME C 10 and AGE N 3: SMITH 42, JONES 7, BROWN 19.
TableBuilder NameAndAge();

// n records of one C field NAME of 10 holding "R1", "R2", ...
TableBuilder Numbered(int n);

}  // namespace tabulon::testing
