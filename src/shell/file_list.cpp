/*
 * Shows the listed tables in a Pick list and turns the outcome into the next step of the flow. A
 * chosen table leads to the Structure screen and Esc ends the program, while a function key runs
 * an operation on the table under the bar and passes on the step it returns. The session carries
 * the names, the directory, the bar's position and the rescan flag between these steps.
 */
#include "shell/file_list.h"

#include <string>

#include "platform/text.h"
#include "shell/file_operations.h"
#include "shell/search_all_screen.h"
#include "ui/pick_list.h"
#include "ui/prompts.h"

namespace tabulon::shell {

std::string FileListTitle(const Session& session) {
  return std::to_string(session.fileNames.size()) + " DBFs, " +
         platform::GroupThousands(session.totalBytes) + " Bytes";
}

Next ShowFileList(Session& session, const Next& request) {
  ui::Ui& ui = session.ui;
  // The list is drawn from the names in memory; an operation that may change the directory sets
  // the flag again.
  session.rescanNeeded = false;
  ui.screen().ScreenFrame(ui.currentLegend);
  ui.screen().StatusLine(25, TitleLine);
  session.table.handle.Close();

  const ui::PickOutcome picked =
      ui::PickList(ui, session.fileNames, FileListTitle(session), session.selectedIndex,
                   ui::PickOptions{.showSingleItem = request.showLoneTable,
                                   .tableTextItems = static_cast<int>(session.fileNames.size()),
                                   .tableTextColumns = ui::MaxPickCellWidth,
                                   .tableTextPage = platform::NameCodePage});
  switch (picked.kind) {
    case ui::PickOutcome::Kind::Chosen: {
      session.selectedIndex = picked.item;
      Next next = Next::To(Next::Step::StructureScreen);
      // Keeps the start record of a "table,record" path; the slot is then overwritten with the one
      // picked.
      next.open = request.open;
      next.open.tableIndex = picked.item;
      return next;
    }
    case ui::PickOutcome::Kind::Escaped:
      return Next::To(Next::Step::End);
    case ui::PickOutcome::Kind::Key:
      break;
  }
  // Items count from 1, so with 3 names 1 to 3 pass, while 0 or 4 would index outside the vector
  // and shows the list again.
  if (picked.item < 1 || static_cast<size_t>(picked.item) > session.fileNames.size())
    return Next::To(Next::Step::FileList);
  // the table under the bar, as the operations name it
  const std::string selectedFile =
      session.directory + session.fileNames[static_cast<size_t>(picked.item - 1)];
  switch (picked.key) {
    case KeyF2:
      return RenameTable(session, selectedFile);
    case KeyF3:
      return CopyTable(session, selectedFile);
    case KeyDel:
      return DeleteTable(session, selectedFile);
    case KeyF6:
      return CloneHeader(session, selectedFile, picked.item);
    case KeyF7:
      return RunTableEditor(session, selectedFile);
    case KeyF8:
      return RunTableEditor(session, session.directory);
    case KeyF9:
      return RunCommandInterpreter(session);
    case KeyF4:
      // Without this, a directory typed at the prompt would be shown with the old names, since
      // ResolveTablePath lists only when the flag is set.
      session.rescanNeeded = true;
      return Next::To(Next::Step::AskPath);
    case KeyF5:
      return SearchAllTables(session);
    case KeyF10:
    case KeyIns:
      // the legend as the Pick list's "Options:" menu
      ui.StuffF1();
      return Next::To(Next::Step::FileList);
    default:
      return Next::To(Next::Step::FileList);
  }
}

}  // namespace tabulon::shell
