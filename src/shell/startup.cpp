#include "shell/startup.h"

#include <algorithm>
#include <optional>
#include <span>

#include "platform/text.h"
#include "shell/file_list.h"
#include "shell/path_resolution.h"
#include "shell/search_all_screen.h"
#include "structure/structure_screen.h"

namespace tabulon::shell {

namespace {

using Step = Next::Step;

Next RunStructure(Session& session, const OpenTable& open) {
  const structure::StructureContext context{
      session.ui,
      session.files,
      session.processes,
      session.table,
      session.browser,
      session.searchText,
      session.undo,
      session.recordClipboard,
      session.structureLastLine,
      session.directory,
      session.fileNames[static_cast<size_t>(open.tableIndex - 1)],
      session.fileCount <= 1,
      session.printer,
      std::span<const std::string>(session.fileNames.data(),
                                   static_cast<size_t>(std::max(session.fileCount, 0))),
      open.tableIndex,
  };
  const structure::StructureExit exit =
      structure::RunStructureScreen(context, {open.startRecord, open.markText});
  if (exit.rescan) session.rescanNeeded = true;
  if (std::optional<Next> next = AfterStructure(session, exit)) return *next;
  switch (exit.kind) {
    case structure::StructureExit::Kind::AskPath:
      return Next::To(Step::AskPath);
    case structure::StructureExit::Kind::End:
      return Next::To(Step::End);
    case structure::StructureExit::Kind::FileList:
      break;
  }
  Next next = Next::To(Step::ReturnToList);
  next.showLoneTable = exit.showLoneTable;
  return next;
}

}  // namespace

int RunProgram(Session& session, const std::string& commandTail) {
  ui::Ui& ui = session.ui;
  ui.currentLegend = FileListLegend;
  ui.screen().SetColours(ui::ColourSetFor(ui.console().IsMonochrome()));
  ui.lastKey = '0';
  ui.logRow = 2;
  ui.logColumn = 1;
  session.rescanNeeded = true;
  session.directory.clear();
  session.searchSpec = std::string("*") + TableExtension;
  session.browser.fieldView = true;

  // The command tail keeps its case: file names are case-sensitive here.
  Next next = Next::Resolve(platform::Trim(commandTail));
  while (next.step != Step::End) {
    switch (next.step) {
      case Step::ResolvePath:
      case Step::ReturnToList:
      case Step::AskPath:
        next = ResolveTablePath(session, next);
        break;
      case Step::FileList:
        next = ShowFileList(session, next);
        break;
      case Step::StructureScreen:
        next = RunStructure(session, next.open);
        break;
      case Step::End:
        break;
    }
  }
  session.table.handle.Close();
  ui.screen().ShowCursor(platform::CursorShape::Underline);
  return 0;
}

}  // namespace tabulon::shell
