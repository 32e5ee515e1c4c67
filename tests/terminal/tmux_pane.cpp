/*
 * Drives a program in a terminal by running tmux commands as child processes and reading back what
 * the pane shows. Keys, captures and queries all pass through Tmux(), which addresses the object's
 * own server by its socket name. The constructor starts that server before anything else can be
 * asked of it, and the destructor ends it. The waiting methods capture the screen again and again
 * until a condition holds, since the program draws in its own time.
 */
#include "terminal/tmux_pane.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "support/child_process.h"
#include "support/temp_dir.h"

#ifndef TABULON_TMUX
#define TABULON_TMUX "tmux"
#endif
#ifndef TABULON_PROGRAM
#error "TABULON_PROGRAM must name the program under test"
#endif

namespace tabulon::terminal_testing {

namespace {

// Together with the process id this gives each pane its own socket name, so panes alive at once,
// in one test process or several, don't share a server.
std::atomic<int> serverCount{0};

// Applies one SGR sequence's parameters ("1;97;46") to a rendition.
void ApplySgr(const std::string& parameters, PaneCell& pen) {
  std::vector<int> values;
  std::stringstream in(parameters);
  std::string item;
  while (std::getline(in, item, ';')) values.push_back(item.empty() ? 0 : std::stoi(item));
  // An empty parameter list ("ESC[m") means the same as 0, a reset; an empty item, as in "1;;31",
  // also counts as 0.
  if (values.empty()) values.push_back(0);
  for (size_t i = 0; i < values.size(); ++i) {
    int v = values[i];
    if (v == 0) {
      pen = PaneCell{};
    } else if (v == 1) {
      pen.bold = true;
    } else if (v == 22) {
      pen.bold = false;
    } else if (v == 7) {
      pen.reverse = true;
    } else if (v == 27) {
      pen.reverse = false;
    } else if (v >= 30 && v <= 37) {
      pen.fg = v - 30;
    } else if (v == 39) {
      pen.fg = -1;
    } else if (v >= 40 && v <= 47) {
      pen.bg = v - 40;
    } else if (v == 49) {
      pen.bg = -1;
    } else if (v >= 90 && v <= 97) {
      // Bright colours follow the eight plain ones: 97 becomes 97 - 90 + 8 = 15.
      pen.fg = v - 90 + 8;
    } else if (v >= 100 && v <= 107) {
      pen.bg = v - 100 + 8;
    } else if ((v == 38 || v == 48) && i + 2 < values.size() && values[i + 1] == 5) {
      (v == 38 ? pen.fg : pen.bg) = values[i + 2];
      // Steps over the 5 and the colour number. Without it, the 7 of "38;5;7" would be read again
      // as a code and switch reverse on.
      i += 2;
    } else if ((v == 38 || v == 48) && i + 4 < values.size() && values[i + 1] == 2) {
      i += 4;  // direct colour: not used by the program
    }
  }
}

}  // namespace

// Inside single quotes the shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string ProgramInShell(const std::string& directory, const std::string& environment,
                           const std::string& arguments) {
  // Only the directory and the program's path are quoted. environment and arguments go in as they
  // stand, so the shell splits them into words and a caller must quote any word that holds blanks.
  // environment comes after the -u options and LANG, so it can set those variables again. The
  // final exec keeps the pane alive after the program ends, so its status can still be read.
  std::string dir = ShellQuote(directory);
  // the wrapper catches Ctrl-C so that it lives on to report how the program ended
  return "cd " + dir +
         " && ulimit -c 0; trap : INT; stty -g > stty.before;"
         " env -u NO_COLOR -u LC_ALL LANG=C.UTF-8 " +
         environment + " " + ShellQuote(TABULON_PROGRAM) + " " + arguments +
         "; echo \"status=$?\"; stty -g > stty.after; PS1='ready$ ' exec sh -i";
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::stringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::vector<int> ChildProcesses(int pid) {
  std::vector<int> children;
  // Linux lists children per thread; this reads the main thread's list, so a child started by
  // another thread does not appear.
  std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
  std::stringstream in(testing::ReadFileBytes(path));
  int child;
  while (in >> child) children.push_back(child);
  return children;
}

TmuxPane::TmuxPane(const std::string& command, int columns, int rows) {
  socket_ = "tabulon-test-" + std::to_string(::getpid()) + "-" + std::to_string(serverCount++);
  // escape-time: tmux would otherwise hold a lone Esc for half a second
  Tmux({"new-session", "-d", "-s", "t", "-x", std::to_string(columns), "-y", std::to_string(rows),
        command, ";", "set", "-sg", "escape-time", "10", ";", "set", "-g", "status", "off"});
  // Needs the running server, and is kept because the destructor can no longer ask once the server
  // is killed.
  socketPath_ = Format("#{socket_path}");
}

TmuxPane::~TmuxPane() {
  Tmux({"kill-server"});
  // tmux leaves its socket behind
  if (!socketPath_.empty()) ::unlink(socketPath_.c_str());
}

std::string TmuxPane::Tmux(const std::vector<std::string>& arguments) {
  // -u: the pane's glyphs come back as UTF-8 whatever the test's own locale
  std::vector<std::string> argv = {TABULON_TMUX, "-u", "-f", "/dev/null", "-L", socket_};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return testing::RunChild(argv).out;
}

void TmuxPane::SendKeys(const std::vector<std::string>& keys) {
  for (const auto& key : keys) Tmux({"send-keys", "-t", "t", key});
}

void TmuxPane::SendKeysAtOnce(const std::vector<std::string>& keys) {
  std::vector<std::string> arguments = {"send-keys", "-t", "t"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  Tmux(arguments);
}

void TmuxPane::SendText(const std::string& text) {
  // -l turns off key name lookup: "Enter" is typed as five letters.
  Tmux({"send-keys", "-t", "t", "-l", text});
}

void TmuxPane::SendBytes(const std::string& hexPairs) {
  std::vector<std::string> arguments = {"send-keys", "-t", "t", "-H"};
  for (const std::string& pair : Words(hexPairs)) arguments.push_back(pair);
  Tmux(arguments);
}

void TmuxPane::Resize(int columns, int rows) {
  Tmux({"resize-window", "-t", "t", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::string TmuxPane::Screen() {
  return Tmux({"capture-pane", "-p", "-t", "t"});
}

std::string TmuxPane::Row(int row) {
  std::stringstream in(Screen());
  std::string line;
  for (int i = 1; std::getline(in, line); ++i) {
    if (i == row) return line;
  }
  // A row below the last captured line gives an empty string, the same as a blank row.
  return {};
}

std::vector<std::vector<PaneCell>> TmuxPane::Cells() {
  std::string escaped = Tmux({"capture-pane", "-p", "-e", "-t", "t"});
  std::vector<std::vector<PaneCell>> rows(1);
  // tmux sends a rendition only where it changes, so the pen carries on across rows
  PaneCell pen;
  for (size_t i = 0; i < escaped.size();) {
    unsigned char c = static_cast<unsigned char>(escaped[i]);
    if (c == 0x1b && i + 1 < escaped.size() && escaped[i + 1] == '[') {
      size_t end = i + 2;
      while (end < escaped.size() && !(escaped[end] >= 0x40 && escaped[end] <= 0x7e)) ++end;
      // Only sequences ending in 'm' change the pen: "ESC[1;31m" passes "1;31" on, and others are
      // skipped whole. A sequence cut off at the end of the text ends the loop.
      if (end < escaped.size() && escaped[end] == 'm') {
        ApplySgr(escaped.substr(i + 2, end - i - 2), pen);
      }
      i = end + 1;
    } else if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else {
      // The first byte of a UTF-8 character tells its length: 0xE2, which begins the box
      // characters, gives 3.
      size_t length = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
      PaneCell cell = pen;
      cell.glyph = escaped.substr(i, length);
      rows.back().push_back(cell);
      i += length;
    }
  }
  return rows;
}

std::string TmuxPane::Format(const std::string& format) {
  std::string value = Tmux({"display-message", "-p", "-t", "t", format});
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

int TmuxPane::PanePid() {
  std::string pid = Format("#{pane_pid}");
  // Without this check std::stoi would throw on an empty answer.
  return pid.empty() ? -1 : std::stoi(pid);
}

bool TmuxPane::WaitUntil(const std::function<bool(const std::string& screen)>& test, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    // The test runs before the clock is checked, so it is tried at least once even with a timeout
    // of 0.
    if (test(Screen())) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool TmuxPane::WaitForText(const std::string& text, int seconds) {
  return WaitUntil(
      [&](const std::string& screen) { return screen.find(text) != std::string::npos; }, seconds);
}

bool TmuxPane::WaitForFrame(const std::string& text, int seconds) {
  return WaitUntil(
      [&](const std::string& screen) {
        // The text and the title line are looked for in the same capture, so both belong to one
        // moment. A pane with fewer than 25 rows never passes and runs into the timeout.
        if (screen.find(text) == std::string::npos) return false;
        std::stringstream rows(screen);
        std::string row;
        for (int i = 1; i <= 25 && std::getline(rows, row); ++i) {
          if (i == 25) return row.rfind("TABULON", 0) == 0;
        }
        return false;
      },
      seconds);
}

}  // namespace tabulon::terminal_testing
