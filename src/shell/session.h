#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "browser/browser_state.h"
#include "dbf/table.h"
#include "dbf/undo.h"
#include "index/stale_indexes.h"
#include "platform/files.h"
#include "platform/printer.h"
#include "platform/processes.h"
#include "query/search_all.h"
#include "ui/ui.h"

namespace tabulon::shell {

inline constexpr int MaxListedTables = 300;
inline constexpr const char* TableExtension = ".DBF";
inline constexpr const char* FileListLegend =
    "Help (F1),Ren (F2),Copy (F3),Path (F4),Find (F5),cLone HDR (F6),Make (F7),DOS (F9),"
    "Enter=View/Edit,deLete=Erase,esc=qUit,cursor Keys Navigate";

// The state of the whole run. Only the shell sees it; each screen gets a context of the
// parts it uses.
struct Session {
  Session(ui::Ui& kit, platform::Files& fileLayer, platform::Processes& children,
          platform::Printer& printOut)
      : ui(kit), files(fileLayer), processes(children), printer(printOut) {}

  ui::Ui& ui;
  platform::Files& files;
  platform::Processes& processes;

  std::string directory;  // the table directory: empty, or ending in "/"
  std::string searchSpec = std::string("*") + TableExtension;
  std::vector<std::string> fileNames;  // the File list: fileNames[0] is slot 1
  int64_t totalBytes = 0;
  bool rescanNeeded = true;
  int selectedIndex = 0;  // the File list's bar

  dbf::Table table;  // the current table; its handle is the open table
  int structureLastLine = 0;

  browser::BrowserState browser;
  std::string searchText;
  dbf::UndoJournal undo;
  index::StaleIndexes staleIndexes{files};
  std::string recordClipboard;
  platform::Printer& printer;

  // While the hits of the search over all tables are viewed: the hits, the one open, and
  // what the File list showed before, put back when the viewing ends.
  struct HitViewing {
    std::vector<query::TableHit> hits;
    int currentHit = 1;  // from 1
    std::vector<std::string> fileNames;
    std::string directory;
    int selectedIndex = 0;
    bool fieldView = true;
  };
  std::optional<HitViewing> hitViewing;
};

}  // namespace tabulon::shell
