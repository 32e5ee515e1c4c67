#pragma once

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/headless.h"
#include "shell/session.h"
#include "support/temp_dir.h"
#include "ui/ui.h"

namespace tabulon::testing {

// The program headless: the in-memory grid, a scripted keyboard, the fake clock,
// the real file layer over a fresh temporary directory.
struct Scenario {
  explicit Scenario(bool monochrome = false) : console({}, monochrome) {}

  // Runs the program with the command tail and keys. Returns true when the program
  // ended, false when it waited for a key after the script had run out; the screen
  // then shows where it waited.
  bool Run(const std::string& commandTail, const std::vector<int>& keys);
  // Like Run, but a program that is still waiting fails the test with the screen.
  void RunToEnd(const std::string& commandTail, const std::vector<int>& keys);

  std::string Row(int row) const { return console.grid().RowText(row); }
  // The row's text with trailing blanks removed.
  std::string Text(int row) const;
  uint8_t Attr(int row, int col) const { return console.grid().Attr(row, col); }
  std::vector<std::string> Messages() const { return clock.Texts(); }
  bool Shown(const std::string& message) const;
  // True when some row of the screen holds the text.
  bool ScreenShows(const std::string& text) const;

  TempDir dir;
  platform::HeadlessConsole console;
  platform::FakeClock clock;
  platform::Files files;
  platform::RecordingProcesses processes;
  ui::Ui ui{console, clock};
  shell::Session session{ui, files, processes};
  int exitStatus = -1;
};

// Keys for a text: one key per character.
std::vector<int> Keys(const std::string& text);
// Concatenation of key lists.
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b);

}  // namespace tabulon::testing
