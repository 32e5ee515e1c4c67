#include "shell/file_list.h"

#include <string>

#include "ui/pick_list.h"
#include "ui/prompts.h"

namespace tabulon::shell {

std::string FileListTitle(const Session& session) {
  return std::to_string(session.fileCount) + " DBFs, " + ui::GroupThousands(session.totalBytes) +
         " Bytes";
}

Next ShowFileList(Session& session) {
  ui::Ui& ui = session.ui;
  session.rescanNeeded = false;
  ui.screen().ScreenFrame(ui.currentLegend);
  ui.screen().StatusLine(25, TitleLine);
  session.table.handle.Close();

  std::vector<std::string> items(session.fileNames.begin(),
                                 session.fileNames.begin() + session.fileCount);
  int result = ui::PickList(ui, items, FileListTitle(session), session.selectedIndex);
  if (result >= 1) {
    session.selectedIndex = result;
    return Next::StructureScreen;
  }
  if (result == -1) return Next::End;
  if (result > -3) return Next::FileList;

  int n = -result - 2;
  session.selectedFile = session.dbfPath + session.fileNames[static_cast<size_t>(n - 1)];
  switch (-static_cast<int>(ui.lastKey)) {
    case KeyF4:
      session.rescanNeeded = true;
      return Next::AskPath;
    case KeyF10:
    case KeyIns:
      ui.StuffKey(std::string("\0;", 2));
      return Next::FileList;
    default:
      // the file operations come back here with the list as it was
      return Next::FileList;
  }
}

}  // namespace tabulon::shell
