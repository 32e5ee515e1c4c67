#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/processes.h"
#include "platform/system_clock.h"
#include "platform/terminal_console.h"
#include "platform/terminal_key_echo.h"
#include "shell/session.h"
#include "shell/startup.h"
#include "ui/ui.h"

int main(int argc, char** argv) {
  using namespace tabulon;
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return platform::RunInTerminal([&tail](platform::TerminalConsole& console) {
    // the terminal tests' key decoding check: every key is echoed, nothing else runs
    const char* keyTest = std::getenv("TABULON_KEYTEST");
    if (keyTest != nullptr && std::strcmp(keyTest, "1") == 0) return platform::RunKeyEcho(console);
    platform::SystemClock clock(console);
    platform::Files files;
    platform::SystemProcesses processes;
    ui::Ui ui(console, clock);
    shell::Session session(ui, files, processes);
    return shell::RunProgram(session, tail);
  });
}
