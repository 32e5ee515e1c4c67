#pragma once

namespace tabulon::shell {

// Where the program goes next once a screen is done.
enum class Next {
  ResolvePath,      // resolve dbfPath from the start (start-up, a new path, a search hit)
  ReturnToList,     // back to the File list, listing the directory again when rescanNeeded
  AskPath,          // the "Set DBF Path:" prompt
  FileList,         // show the File list screen from the names in memory
  StructureScreen,  // open fileNames[selectedIndex] in the Structure screen
  End,
};

}  // namespace tabulon::shell
