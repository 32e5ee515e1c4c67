#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/headless.h"
#include "shell/session.h"
#include "support/key_script.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "ui/ui.h"

namespace tabulon::testing {

// The program's parts headless: the in-memory grid, a scripted keyboard, the fake clock,
// the real file layer over a fresh temporary directory, and a session over them.
struct Headless {
  explicit Headless(bool monochrome = false) : console({}, monochrome) {}

  std::string Row(int row) const { return console.grid().RowText(row); }
  // The row's text with trailing blanks removed.
  std::string Text(int row) const { return TrimmedRow(console.grid(), row); }
  // The CP437 characters of count cells from (row, col).
  std::string Chars(int row, int col, int count) const {
    return CellBytes(console.grid(), row, col, count);
  }
  uint8_t Attr(int row, int col) const { return console.grid().Attr(row, col); }
  // The attributes of row's columns first..last, when they are all one value; else -1.
  int AttrOf(int row, int first, int last) const {
    return SpanAttr(console.grid(), row, first, last);
  }
  std::vector<std::string> Messages() const { return clock.Texts(); }
  bool Shown(const std::string& message) const;
  // Rows first..last as Text gives them: a picture to compare whole.
  std::vector<std::string> Rows(int first, int last) const {
    return TrimmedRows(console.grid(), first, last);
  }
  // True when some row of the screen holds the text.
  bool ScreenShows(const std::string& text) const {
    return testing::ScreenShows(console.grid(), text);
  }

  TempDir dir;
  platform::HeadlessConsole console;
  platform::FakeClock clock;
  platform::Files files;
  platform::RecordingProcesses processes;
  platform::RecordingPrinter printer;
  ui::Ui ui{console, clock};
  shell::Session session{ui, files, processes, printer};
};

// The whole program headless, run from its command tail.
struct Scenario : Headless {
  using Headless::Headless;

  // Runs the program with the command tail and keys. Returns true when the program
  // ended, false when it waited for a key after the script had run out; the screen
  // then shows where it waited.
  bool Run(const std::string& commandTail, const std::vector<int>& keys);
  // Like Run, but a program that is still waiting fails the test with the screen.
  void RunToEnd(const std::string& commandTail, const std::vector<int>& keys);

  int exitStatus = -1;
};

}  // namespace tabulon::testing
