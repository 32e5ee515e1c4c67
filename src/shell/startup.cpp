#include "shell/startup.h"

#include "shell/file_list.h"
#include "shell/path_resolution.h"
#include "structure/structure_screen.h"
#include "ui/prompts.h"

namespace tabulon::shell {

int RunProgram(Session& session, const std::string& commandTail) {
  ui::Ui& ui = session.ui;
  ui.currentLegend = FileListLegend;
  ui.screen().SetColours(ui::ColourSetFor(ui.console().IsMonochrome()));
  ui.lastKey = '0';
  ui.logRow = 2;
  ui.logColumn = 1;
  session.rescanNeeded = true;
  session.dbfPath.clear();
  session.searchSpec = std::string("*") + TableExtension;
  session.startRecord = 0;
  session.browser.fieldView = true;

  // The command tail keeps its case: file names are case-sensitive here.
  session.dbfPath = ui::Trim(commandTail);

  Next next = Next::ResolvePath;
  while (next != Next::End) {
    switch (next) {
      case Next::ResolvePath:
      case Next::ReturnToList:
      case Next::AskPath:
        next = ResolveTablePath(session, next);
        break;
      case Next::FileList:
        next = ShowFileList(session);
        break;
      case Next::StructureScreen:
        next = structure::RunStructureScreen(session);
        break;
      case Next::End:
        break;
    }
  }
  session.table.handle.Close();
  ui.screen().ShowCursor(platform::CursorShape::Underline);
  return 0;
}

}  // namespace tabulon::shell
