#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/code_pages.h"

namespace tabulon::browser {

// The Record browser's state; the query, print and search screens read and set it too.
struct BrowserState {
  bool fieldView = true;
  int64_t topRecord = 1;  // list view: the record on screen row 2
  int cursorRow = 2;      // list view: 2..23
  int64_t currentRecord = 1;
  int currentField = 1;
  int firstVisibleField = 1;
  int lastVisibleField = 1;
  int scrollColumn = 1;                // list view: grid line position shown in screen column 1
  int formScroll = 0;                  // field view: pairs of form lines scrolled off the top
  std::vector<std::string> gridLines;  // lines 1.. stored from index 0
  int lastFormLine = 0;
  bool showingSearchHits = false;  // opened for a hit of the search over all tables
  // The record whose read failure was last shown in a message box; 0 for none. Further
  // failures on it beep instead of holding the screen again.
  int64_t unreadRecord = 0;
  // List view: the widest a column is laid out, 0 for no limit. Set only when the grid
  // line of a damaged table would pass the 16-bit range of gridColumn.
  int listColumnLimit = 0;
  // Where the field names lie in gridLines (line and column from 1), and the code page
  // they were laid out in: outside CP437 a name's bytes are never taken for frame joints.
  struct GridName {
    int line = 0;
    int column = 0;
    int length = 0;
  };
  std::vector<GridName> gridNames;
  platform::CodePage gridNamePage = platform::CodePage::Cp437;
  // Code pages chosen with Alt-L, by table path: they hold for the rest of the run.
  std::map<std::string, platform::CodePage> chosenCodePages;
};

}  // namespace tabulon::browser
