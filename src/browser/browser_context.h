#pragma once

#include <cstdint>
#include <string>

#include "browser/browser_state.h"
#include "dbf/table.h"
#include "dbf/undo.h"
#include "platform/files.h"
#include "platform/printer.h"
#include "ui/ui.h"

namespace tabulon::browser {

// What the Record browser works on. Its caller owns all of it and builds the context.
struct BrowserContext {
  ui::Ui& ui;
  const platform::Files& files;
  // Loaded (header, fields with their layout computed, key fields marked), holding at
  // least one record; the browser opens and closes its handle.
  dbf::Table& table;
  BrowserState& state;
  // Shown on row 25 after "Search: "; the searches set it.
  std::string& searchText;
  // The in-place changes of the whole run, for Ctrl-Z.
  dbf::UndoJournal& undo;
  // One record as copied by the record functions, flag included; it lasts the whole run,
  // across tables. Empty until the first copy.
  std::string& recordClipboard;
  // Where F9's printout goes when the user chooses the printer.
  platform::Printer& printer;
};

// Where a browser run starts.
struct BrowserStart {
  // The record shown first; 0, or a number past the count, gives record 1.
  int32_t startRecord = 0;
  // Opened for a hit of the search over all tables: the field view puts the current
  // field on the first visible field holding this text (in capitals); empty for none.
  std::string markText;
};

}  // namespace tabulon::browser
