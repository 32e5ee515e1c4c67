#pragma once

#include <span>
#include <string>

#include "browser/browser_context.h"
#include "browser/browser_state.h"
#include "dbf/table.h"
#include "dbf/undo.h"
#include "platform/files.h"
#include "platform/printer.h"
#include "platform/processes.h"
#include "ui/ui.h"

namespace tabulon::structure {

inline constexpr const char* StructureLegend =
    "Enter=View/Edit,Help (F1),FldUse (F2),ChngeFld (F3),Path (F4),Edit Hdr (F5),Print (F9),"
    "Del=Erase(On Index),Language (Alt-L),cursor Keys Navigate";

// What the Structure screen works on; the shell owns all of it.
struct StructureContext {
  ui::Ui& ui;
  const platform::Files& files;
  platform::Processes& processes;
  dbf::Table& table;  // loaded anew from the file at each visit
  browser::BrowserState& browser;
  std::string& searchText;
  dbf::UndoJournal& undo;
  std::string& recordClipboard;
  int& lastLine;           // the line last opened with Enter, kept across tables; 0 at the start
  std::string directory;   // empty, or ending in "/"
  std::string tableName;   // the table's file name
  bool loneTable = false;  // the File list holds only this table: Esc ends the program
  platform::Printer& printer;  // the printer of F9 here and in the browser
  // The listed tables, the scope "All DBF's" of F2 and F3, and this table's slot in them
  // (from 1), the scope "This DBF".
  std::span<const std::string> fileNames = {};
  int tableIndex = 0;
};

// Where the shell goes once the Structure screen is done.
struct StructureExit {
  enum class Kind { FileList, AskPath, End };
  Kind kind = Kind::FileList;
  bool rescan = false;  // list the directory again before showing the File list
  // The table could not be loaded: a File list of this table alone is shown rather than
  // chosen at once, which would only fail again.
  bool showLoneTable = false;
  // The key that ended the browser (Esc, Ctrl-PgUp, Ctrl-PgDn, or Alt-A for the search
  // over all tables); 0 when the browser did not run.
  int browserKey = 0;
};

// Loads the table and runs its Structure screen until the user leaves it. A start with a
// record number opens the browser at once, as if Enter had been pressed on line 1.
StructureExit RunStructureScreen(const StructureContext& context,
                                 const browser::BrowserStart& start = {});

// "PRICE      N   10  2": display name, type, length in 5, decimals in 3 when not C and > 0.
std::string FieldLine(const dbf::FieldDescriptor& field);
// "Updated: 3\5\94, 120 Records Length 85 , Fields: 7"
std::string HeaderSummary(const dbf::Table& table);

}  // namespace tabulon::structure
