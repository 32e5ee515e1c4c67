#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tabulon::terminal_testing {

// One cell of a pane as tmux reports it: the glyph (UTF-8) and its rendition. Colours
// are terminal colour numbers (0-255), -1 for the terminal's default.
struct PaneCell {
  std::string glyph = " ";
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool reverse = false;
};

// A private tmux server (its own socket) with one window running a command through
// sh. The server ends with the object.
class TmuxPane {
 public:
  TmuxPane(const std::string& command, int columns = 80, int rows = 25);
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // Each name is one tmux key (F1, Down, C-Home, M-s, Escape, a ...), sent on its own.
  void SendKeys(const std::vector<std::string>& keys);
  // The keys in one burst, as a terminal sends what a person types at once.
  void SendKeysAtOnce(const std::vector<std::string>& keys);
  // Text typed as it stands.
  void SendText(const std::string& text);
  // Raw bytes, given as hexadecimal pairs ("1b 5b 41").
  void SendBytes(const std::string& hexPairs);
  void Resize(int columns, int rows);

  // The pane's rows as text, one per line.
  std::string Screen();
  // Row (from 1) of the pane, as text.
  std::string Row(int row);
  // The pane's cells with their colours, rows from 0.
  std::vector<std::vector<PaneCell>> Cells();
  // A tmux format evaluated for the pane, e.g. "#{alternate_on}".
  std::string Format(const std::string& format);
  // The process id of the command the pane runs.
  int PanePid();

  // Polls the pane until the test holds or the deadline passes; false then.
  bool WaitUntil(const std::function<bool(const std::string& screen)>& test, int seconds = 10);
  bool WaitForText(const std::string& text, int seconds = 10);
  // Waits for the text and for the program's title line on row 25, which a full screen
  // draws last, so the whole frame has arrived.
  bool WaitForFrame(const std::string& text, int seconds = 10);

 private:
  // Runs tmux on the private server; its standard output.
  std::string Tmux(const std::vector<std::string>& arguments);
  std::string socket_;
  std::string socketPath_;
};

// The shell command that runs the program as a person would from a shell prompt in
// directory: the terminal's modes are written to stty.before and stty.after there, the exit
// status is printed as "status=N", and an interactive shell then prompts "ready$ ".
// environment: assignments for env, e.g. "TERM=xterm-256color NO_COLOR=1".
std::string ProgramInShell(const std::string& directory, const std::string& environment,
                           const std::string& arguments);

std::string ShellQuote(const std::string& text);
// The blank-separated words of the text.
std::vector<std::string> Words(const std::string& text);
// Process ids of the children of a process.
std::vector<int> ChildProcesses(int pid);

}  // namespace tabulon::terminal_testing
