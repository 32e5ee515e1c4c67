/*
 * Runs the program as a loop over Next values: a screen returns the step that follows it, and
 * RunProgram dispatches on that step until Step::End. Path steps go to ResolveTablePath, the File
 * list to ShowFileList and an opened table to RunStructure, which builds the screen's context from
 * parts of the Session and turns the screen's exit back into a Next. What has to last from one
 * screen to the next is kept in the Session, passed along by reference.
 */
#include "shell/startup.h"

#include <optional>

#include "platform/text.h"
#include "shell/file_list.h"
#include "shell/path_resolution.h"
#include "shell/search_all_screen.h"
#include "structure/structure_screen.h"

namespace tabulon::shell {

namespace {

using Step = Next::Step;

// The command tail with blanks around it removed, unless it names a file or directory as
// it stands: a blank may begin or end a name here. A table named without its extension
// or with a record number after a comma counts too.
std::string CommandPath(const platform::Files& files, const std::string& tail) {
  const std::string trimmed = platform::Trim(tail);
  if (trimmed == tail) return trimmed;
  const size_t slash = tail.rfind('/');
  // The comma is looked for after the last slash, so one inside a directory name does not cut the
  // path: " a,b/T.DBF,5" is tried whole and then as " a,b/T.DBF". Without a comma, substr takes
  // npos as the end and the same name is tried twice.
  const size_t comma = tail.find(',', slash == std::string::npos ? 0 : slash + 1);
  for (const std::string& name : {tail, tail.substr(0, comma)}) {
    if (files.IsDirectory(name)) return tail;
    for (const char* extension : {"", ".DBF", ".dbf"})
      if (files.Exists(name + extension)) return tail;
  }
  return trimmed;
}

Next RunStructure(Session& session, const OpenTable& open) {
  // open.tableIndex counts from 1 and must name a listed table: slot 3 reads fileNames[2], without
  // a range check.
  const structure::StructureContext context{
      .shared = {.ui = session.ui,
                 .files = session.files,
                 .printer = session.printer,
                 .state = session.browser,
                 .searchText = session.searchText,
                 .undo = session.undo,
                 .recordClipboard = session.recordClipboard,
                 .staleIndexes = &session.staleIndexes},
      .processes = session.processes,
      .table = session.table,
      .lastLine = session.structureLastLine,
      .directory = session.directory,
      .tableName = session.fileNames[static_cast<size_t>(open.tableIndex - 1)],
      .loneTable = session.fileNames.size() <= 1,
      .fileNames = session.fileNames,
      .tableIndex = open.tableIndex,
  };
  const structure::StructureExit exit = structure::RunStructureScreen(
      context, {.startRecord = open.startRecord, .markText = open.markText});
  // The flag is set here but not cleared, so a rescan asked for earlier stays pending. It comes
  // before AfterStructure, whose answer returns at once.
  if (exit.rescan) session.rescanNeeded = true;
  // Asked before exit.kind is looked at: a browser that ends reports the kind FileList even when
  // its ending key means the next hit.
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
  Next next = Next::Resolve(CommandPath(session.files, commandTail));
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
