// Runs one change of a table as the program makes it, headless: the real file layer, then
//   a record function: F5 and its LETTER (A, I, E, K, Z) at record RECORD (Zap answered
//   Zap), then Esc;
//   X: Alt-E, every record into OUT.DBF beside the table (RECORD is the current record);
//   W: the same over an OUT.DBF there before, answered Yes;
//   D: Alt-C, a Delete pass with no condition, answered Yes;
//   P: clone Prefix onto the table of the header of the table named by RECORD.
// The crash test kills it at random moments, or it kills itself with SIGKILL just before
// the KILL-AT'th call of the file layer that changes a file (create, write, cut, rename,
// link, remove).
//
//   tabulon_crash_helper TABLE LETTER RECORD [KILL-AT]
#include <signal.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "browser/record_browser.h"
#include "dbf/clone_header.h"
#include "dbf/format.h"
#include "dbf/undo.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/key_codes.h"
#include "ui/ui.h"

namespace {

using namespace tabulon;

bool Changes(platform::FileCall call) {
  switch (call) {
    case platform::FileCall::Create:
    case platform::FileCall::Write:
    case platform::FileCall::Truncate:
    case platform::FileCall::Rename:
    case platform::FileCall::Link:
    case platform::FileCall::Remove:
      return true;
    default:
      return false;
  }
}

std::vector<int> KeysFor(char letter) {
  // Alt-E, the name, Enter; Esc ends the empty condition list and starts the pass
  if (letter == 'X') return {KeyAltE, 'O', 'U', 'T', '.', 'D', 'B', 'F', KeyEnter, KeyEsc, KeyEsc};
  if (letter == 'W')
    return {KeyAltE, 'O', 'U', 'T', '.', 'D', 'B', 'F', KeyEnter, 'Y', KeyEsc, KeyEsc};
  if (letter == 'D') return {KeyAltC, 'D', KeyEsc, 'Y', KeyEsc};
  if (letter == 'Z') return {KeyF5, 'Z', 'Z', KeyEsc};
  return {KeyF5, static_cast<unsigned char>(letter), KeyEsc};
}

int ClonePrefix(const platform::Files& files, const std::string& target,
                const std::string& sourcePath) {
  dbf::CloneSource source;
  if (dbf::ReadCloneSource(files, sourcePath, source) != dbf::CloneRead::Read) return 1;
  std::string backup = target;
  backup.back() = 'K';
  return dbf::ClonePrefix(files, target, backup, source) == dbf::CloneWrite::Written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc != 4 && argc != 5) || argv[2][0] == '\0') {
    std::fprintf(stderr, "usage: tabulon_crash_helper TABLE LETTER RECORD [KILL-AT]\n");
    return 2;
  }
  platform::Files files;
  const char letter = argv[2][0];
  if (argc == 5) {
    const long killAt = std::stol(argv[4]);
    long calls = 0;
    files.SetFaultHook([killAt, calls](platform::FileCall call, const std::string&) mutable {
      if (Changes(call) && ++calls == killAt) ::raise(SIGKILL);
      return 0;
    });
  }
  if (letter == 'P') return ClonePrefix(files, argv[1], argv[3]);

  dbf::Table table;
  table.path = argv[1];
  {
    std::optional<platform::File> file = files.Open(table.path, platform::OpenMode::Read);
    if (!file || dbf::ReadTableHead(*file, table) != dbf::HeadResult::Ok) {
      std::fprintf(stderr, "cannot load %s\n", argv[1]);
      return 1;
    }
  }
  dbf::ComputeLayout(table);

  platform::HeadlessConsole console(KeysFor(letter));
  platform::FakeClock clock;
  ui::Ui ui(console, clock);
  browser::BrowserState state;
  std::string searchText;
  dbf::UndoJournal undo;
  std::string clipboard;
  platform::RecordingPrinter printer;
  try {
    browser::RunBrowser({.shared = {.ui = ui,
                                    .files = files,
                                    .printer = printer,
                                    .state = state,
                                    .searchText = searchText,
                                    .undo = undo,
                                    .recordClipboard = clipboard},
                         .table = table},
                        {.startRecord = static_cast<int64_t>(std::stol(argv[3]))});
  } catch (const platform::KeyScriptExhausted&) {
    return 1;
  }
  // a finished pass says so; every other message is a failure
  int failures = 0;
  for (const std::string& text : clock.Texts()) {
    if ((letter == 'X' || letter == 'W' || letter == 'D') && text.rfind("Done ! - Found", 0) == 0)
      continue;
    std::fprintf(stderr, "%s\n", text.c_str());
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}
