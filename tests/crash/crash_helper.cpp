// Runs one record function on a table as the browser does, headless: the real file
// layer, a scripted F5 and the function's letter, then Esc. The crash test kills it.
//
//   tabulon_crash_helper TABLE LETTER RECORD
#include <cstdio>
#include <optional>
#include <string>

#include "browser/record_browser.h"
#include "dbf/format.h"
#include "dbf/undo.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/key_codes.h"
#include "ui/ui.h"

int main(int argc, char** argv) {
  using namespace tabulon;
  if (argc != 4 || argv[2][0] == '\0') {
    std::fprintf(stderr, "usage: tabulon_crash_helper TABLE LETTER RECORD\n");
    return 2;
  }
  platform::Files files;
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

  platform::HeadlessConsole console({KeyF5, static_cast<unsigned char>(argv[2][0]), KeyEsc});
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
  for (const std::string& text : clock.Texts()) std::fprintf(stderr, "%s\n", text.c_str());
  return clock.Texts().empty() ? 0 : 1;
}
