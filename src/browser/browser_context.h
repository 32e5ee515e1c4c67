#pragma once

#include <cstdint>
#include <string>

#include "browser/browser_state.h"
#include "dbf/table.h"
#include "dbf/undo.h"
#include "index/stale_indexes.h"
#include "platform/files.h"
#include "platform/printer.h"
#include "ui/ui.h"

namespace tabulon::browser {

// What the Record browser works with beside its table: the caller owns all of it, and all
// of it outlasts one table. The Structure screen holds it whole and hands it on.
struct BrowserShared {
  ui::Ui& ui;
  const platform::Files& files;
  // Where F9's printout goes when the user chooses the printer.
  platform::Printer& printer;
  BrowserState& state;
  // Shown on row 25 after "Search: "; the searches set it.
  std::string& searchText;
  // The in-place changes of the whole run, for Ctrl-Z.
  dbf::UndoJournal& undo;
  // One record as copied by the record functions, flag included; it lasts the whole run,
  // across tables. Empty until the first copy.
  std::string& recordClipboard;
  // The indexes this run's writes have put out of step; nullptr: none are watched.
  index::StaleIndexes* staleIndexes = nullptr;
};

// What the Record browser works on.
struct BrowserContext {
  BrowserShared shared;
  // Loaded (header, fields with their layout computed, key fields marked), holding at
  // least one record; the browser opens and closes its handle.
  dbf::Table& table;
};

// Where a browser run starts.
struct BrowserStart {
  // The record shown first; 0, or a number past the count, gives record 1.
  int64_t startRecord = 0;
  // Opened for a hit of the search over all tables: the field view puts the current
  // field on the first visible field holding this text (in capitals); empty for none.
  std::string markText = {};
};

// How a run of the Record browser ended.
struct BrowserExit {
  enum class Kind {
    Back,         // Esc, also after a failed open: back to the caller
    PreviousHit,  // Ctrl-PgUp: the previous hit of the search over all tables
    NextHit,      // Ctrl-PgDn: the next hit
    SearchAll,    // Alt-A: a new search over all tables
  };
  Kind kind = Kind::Back;
  // A command made a new file in the table directory (an extract): the File list reads
  // the directory again.
  bool filesChanged = false;

  friend bool operator==(const BrowserExit&, const BrowserExit&) = default;
};

}  // namespace tabulon::browser
