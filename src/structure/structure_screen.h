#pragma once

#include <optional>
#include <span>
#include <string>

#include "browser/browser_context.h"
#include "dbf/table.h"
#include "platform/processes.h"

namespace tabulon::structure {

inline constexpr const char* StructureLegend =
    "Enter=View/Edit,Help (F1),FldUse (F2),ChngeFld (F3),Path (F4),Edit Hdr (F5),Print (F9),"
    "Del=Erase(On Index),Reindex (Alt-R),Language (Alt-L),cursor Keys Navigate";

// What the Structure screen works on; the shell owns all of it.
struct StructureContext {
  // The kit, the file layer, the printer of F9, the undo journal of F3 and what the
  // browser keeps across tables, handed on to the browser as they are.
  browser::BrowserShared shared;
  platform::Processes& processes;
  dbf::Table& table;       // loaded anew from the file at each visit
  int& lastLine;           // the line last opened with Enter, kept across tables; 0 at the start
  std::string directory;   // empty, or ending in "/"
  std::string tableName;   // the table's file name
  bool loneTable = false;  // the File list holds only this table: Esc ends the program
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
  // How the browser ended; nothing when it did not run.
  std::optional<browser::BrowserExit::Kind> browserEnd = std::nullopt;
};

// Loads the table and runs its Structure screen until the user leaves it. A start with a
// record number opens the browser at once, as if Enter had been pressed on line 1.
StructureExit RunStructureScreen(const StructureContext& context,
                                 const browser::BrowserStart& start = {});

// "PRICE      N   10  2": field i's name in nameWidth columns (dbf::NameColumnWidth), type,
// length in 5, decimals in 3 when not C and > 0.
std::string FieldLine(const dbf::Table& table, int i, int nameWidth);
// "Updated: 3\5\94, 120 Records Length 85 , Fields: 7"
std::string HeaderSummary(const dbf::Table& table);

}  // namespace tabulon::structure
