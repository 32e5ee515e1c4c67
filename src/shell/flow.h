#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace tabulon::shell {

// The request to open a listed table.
struct OpenTable {
  int tableIndex = 0;       // its slot in the File list, from 1
  int64_t startRecord = 0;  // open the browser at once at this record; 0: the Structure screen
  std::string markText;     // for a hit of the search over all tables: the text found
};

// Where the program goes next once a screen is done, with what that step needs.
struct Next {
  enum class Step {
    ResolvePath,      // resolve `path` from the start (start-up, a new path)
    ReturnToList,     // back to the File list, listing the directory again when rescanNeeded
    AskPath,          // the "Set DBF Path:" prompt
    FileList,         // show the File list screen from the names in memory
    StructureScreen,  // open `open` in the Structure screen
    End,
  };
  Step step = Step::End;
  std::string path;            // ResolvePath: the command tail or the prompt's answer
  OpenTable open;              // StructureScreen: the table; FileList: its start record, if any
  bool showLoneTable = false;  // FileList: show a list of one table instead of choosing it

  static Next To(Step step) {
    Next next;
    next.step = step;
    return next;
  }
  static Next Resolve(std::string path) {
    Next next = To(Step::ResolvePath);
    next.path = std::move(path);
    return next;
  }
};

}  // namespace tabulon::shell
