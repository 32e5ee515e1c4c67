#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/printer.h"
#include "platform/processes.h"
#include "platform/system_clock.h"
#include "platform/terminal_console.h"
#include "platform/terminal_key_echo.h"
#include "shell/session.h"
#include "shell/startup.h"
#include "ui/ui.h"

namespace {

constexpr const char* Usage =
    "TABULON inspects, repairs and edits dBASE-style tables (.DBF) on a full-screen terminal.\n"
    "\n"
    "Usage:\n"
    "  tabulon                      the tables of the current directory\n"
    "  tabulon /data/ledger         the tables of a directory\n"
    "  tabulon /data/ledger/cust    one table (\".DBF\" or \".dbf\" is added when it exists)\n"
    "  tabulon /data/cust.dbf,25    one table, opened at record 25\n"
    "  tabulon --help | --version\n"
    "\n"
    "All arguments are joined with single blanks into one command tail.\n"
    "In the program, F1 lists every command.\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace tabulon;
  // only as the sole argument; otherwise every argument belongs to the command tail
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(Usage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("tabulon %s\n", TABULON_VERSION);
    return 0;
  }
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
    platform::SpoolerPrinter printer(platform::PrinterCommandLine(processes));
    shell::Session session(ui, files, processes, printer);
    return shell::RunProgram(session, tail);
  });
}
