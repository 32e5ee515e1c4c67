#include "shell/file_operations.h"

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include "dbf/clone_header.h"
#include "dbf/memo.h"
#include "platform/key_codes.h"
#include "platform/text.h"
#include "ui/menu_box.h"
#include "ui/prompts.h"

namespace tabulon::shell {

namespace {

using Step = Next::Step;

constexpr int NameRow = 12;
constexpr int NameColumn = 8;

// The name box of the operations: the prompt over a 64-column field prefilled with the
// selected file. A name longer than the field would be cut, and the operation would act on
// another file: it is refused before the box opens. nullopt when refused or left with Esc.
std::optional<ui::InputAnswer> AskName(Session& session, const std::string& prompt,
                                       const std::string& selectedFile) {
  if (selectedFile.size() > static_cast<size_t>(NameFieldWidth)) {
    ui::MessageBox(session.ui, "Name Too Long: " + selectedFile, 2, platform::NameCodePage);
    return std::nullopt;
  }
  std::string value = selectedFile;
  value.resize(static_cast<size_t>(NameFieldWidth), ' ');
  ui::InputAnswer answer = ui::InputBox(session.ui, prompt, value, NameRow, NameColumn,
                                        {.page = platform::NameCodePage});
  if (answer.escaped()) return std::nullopt;
  answer.text = platform::TrimRight(answer.text);
  return answer;
}

// A table typed without an extension is still a table: the File list shows only names
// with one.
std::string TargetName(const std::string& typed) {
  return platform::WithExtensionIfNone(typed, TableExtension);
}

Next Relist(Session& session) {
  session.rescanNeeded = true;
  return Next::To(Step::ReturnToList);
}

// Copies source to target through a file that takes the target's name only when whole;
// 0 or the errno.
int CopyThroughTemporary(const platform::Files& files, const std::string& source,
                         const std::string& target) {
  int error = 0;
  std::optional<platform::File> from = files.Open(source, platform::OpenMode::Read, &error);
  if (!from) return error;
  const std::optional<platform::FileTimes> times = from->Times();
  const int64_t size = from->Length();
  if (!times || size < 0) return EIO;
  // an existing target that may not be written is not replaced behind its back
  uint32_t mode = from->Mode().value_or(0666);
  if (files.Exists(target)) {
    std::optional<platform::File> existing =
        files.Open(target, platform::OpenMode::ReadWrite, &error);
    if (!existing) return error;
    mode = existing->Mode().value_or(mode);
  }
  std::optional<platform::File> made = files.CreateTemporary(target, mode, &error);
  if (!made) return error;
  const int64_t copied = made->CopyFrom(*from, 0, 0);
  int e = copied < 0 ? static_cast<int>(-copied) : copied != size ? EIO : 0;
  if (e == 0) e = made->SetTimes(*times);
  if (e == 0) e = files.PlaceTemporary(*made, target, true);
  if (e != 0) files.DiscardTemporary(*made);
  return e;
}

// The same file under two names: creating the one would empty the other.
bool SameFile(const platform::Files& files, const std::string& a, const std::string& b) {
  const std::optional<platform::FileIdentity> identity = files.IdentityOf(a);
  return identity && identity == files.IdentityOf(b);
}

bool MayReplace(Session& session, const std::string& target) {
  return !session.files.Exists(target) || ui::AskYesNo(session.ui, target + " Exists, Copy Over?");
}

// The memo file beside a table whose version byte names one, and its name beside the
// table's new name; both empty when the table has none. The File list shows tables only,
// so a copy or rename takes the memo file along, or the new name's memos would be lost.
struct MemoCompanion {
  std::string from, to;
};
MemoCompanion MemoCompanionOf(const platform::Files& files, const std::string& table,
                              const std::string& newName) {
  std::optional<platform::File> file = files.Open(table, platform::OpenMode::Read);
  uint8_t version = 0;
  if (!file || file->ReadAt(0, &version, 1) != 1) return {};
  const dbf::MemoFormat format = dbf::MemoFormatOf(version);
  for (const std::string& path : dbf::MemoPathCandidates(table, format)) {
    if (!files.Exists(path)) continue;
    const std::string to = dbf::MemoPathCandidates(newName, format).front();
    return to == path ? MemoCompanion{} : MemoCompanion{path, to};
  }
  return {};
}

}  // namespace

std::string BackupName(const std::string& path) {
  if (path.empty()) return "K";
  std::string backup = path;
  backup.back() = backup.back() >= 'a' && backup.back() <= 'z' ? 'k' : 'K';
  return backup;
}

bool CopyFileConfirmed(Session& session, const std::string& source, const std::string& target) {
  if (source.empty() || target.empty() || SameFile(session.files, source, target)) return false;
  return MayReplace(session, target) && CopyThroughTemporary(session.files, source, target) == 0;
}

Next RenameTable(Session& session, const std::string& selectedFile) {
  const std::optional<ui::InputAnswer> answer = AskName(session, "Rename To:", selectedFile);
  if (!answer || answer->text.empty()) return Next::To(Step::FileList);
  const std::string newName = TargetName(answer->text);
  ui::Ui& ui = session.ui;
  const MemoCompanion memo = MemoCompanionOf(session.files, selectedFile, newName);
  for (const std::string& name : {newName, memo.to}) {
    if (name.empty() || !session.files.Exists(name)) continue;
    ui::MessageBox(ui, name + " Exists!", 1, platform::NameCodePage);
    return Next::To(Step::FileList);
  }
  int renamed = session.files.RenameNoReplace(selectedFile, newName);
  if (renamed == 0 && !memo.from.empty()) {
    // the table and its memo file keep together: a memo file that cannot follow takes
    // the table back to its old name
    const int memoRenamed = session.files.RenameNoReplace(memo.from, memo.to);
    if (memoRenamed != 0 && session.files.RenameNoReplace(newName, selectedFile) == 0)
      renamed = memoRenamed;
  }
  if (renamed == EEXIST) {
    ui::MessageBox(ui, newName + " Exists!", 1, platform::NameCodePage);
    return Next::To(Step::FileList);
  }
  if (renamed == EXDEV)
    ui::MessageBox(ui, "Not Renamed, Other File System: " + newName, 1, platform::NameCodePage);
  else if (renamed != 0)
    ui::MessageBox(ui, selectedFile + " Not Renamed!", 1, platform::NameCodePage);
  return Relist(session);
}

Next CopyTable(Session& session, const std::string& selectedFile) {
  const std::optional<ui::InputAnswer> answer = AskName(session, "Copy To:", selectedFile);
  if (!answer) return Next::To(Step::FileList);
  ui::MessageBox(session.ui, "Copying " + selectedFile, 1, platform::NameCodePage);
  const std::string target = TargetName(answer->text);
  const MemoCompanion memo = MemoCompanionOf(session.files, selectedFile, target);
  // both questions before anything is written, and the memo file first: the copy never
  // names blocks of a memo file that is not there
  const bool copied = memo.from.empty()
                          ? CopyFileConfirmed(session, selectedFile, target)
                          : !target.empty() && !SameFile(session.files, selectedFile, target) &&
                                !SameFile(session.files, memo.from, memo.to) &&
                                MayReplace(session, target) && MayReplace(session, memo.to) &&
                                CopyThroughTemporary(session.files, memo.from, memo.to) == 0 &&
                                CopyThroughTemporary(session.files, selectedFile, target) == 0;
  if (copied) {
    ui::MessageBox(session.ui, selectedFile + " Copied!", 1, platform::NameCodePage);
    return Relist(session);
  }
  ui::MessageBox(session.ui, selectedFile + " Not Copied!", 1, platform::NameCodePage);
  return Next::To(Step::FileList);
}

Next DeleteTable(Session& session, const std::string& selectedFile) {
  if (!ui::AskYesNo(session.ui, "Delete " + selectedFile + "?")) return Next::To(Step::FileList);
  if (session.files.Remove(selectedFile) != 0)
    ui::MessageBox(session.ui, selectedFile + " Not Deleted!", 1, platform::NameCodePage);
  return Relist(session);
}

Next CloneHeader(Session& session, const std::string& selectedFile, int tableIndex) {
  ui::Ui& ui = session.ui;
  const std::optional<ui::InputAnswer> answer = AskName(session, "Copy From:", selectedFile);
  if (!answer) return Next::To(Step::FileList);
  const std::string& sourceName = answer->text;
  if (!session.files.Exists(sourceName)) return Next::To(Step::ReturnToList);

  dbf::CloneSource source;
  switch (dbf::ReadCloneSource(session.files, sourceName, source)) {
    case dbf::CloneRead::Read:
      break;
    case dbf::CloneRead::OpenFailed:
      ui::MessageBox(ui, "Open Error On: " + sourceName, 2, platform::NameCodePage);
      return Next::To(Step::FileList);
    case dbf::CloneRead::HeaderFailed:
      ui::MessageBox(ui, "Read Error On Header: " + sourceName, 2, platform::NameCodePage);
      return Next::To(Step::FileList);
    case dbf::CloneRead::FieldsFailed:
      ui::MessageBox(ui, "Read Error On Fields: " + sourceName, 2, platform::NameCodePage);
      return Next::To(Step::FileList);
  }

  // the menu opens where the name box's editor left its cursor
  ui.screen().PlaceCursor(NameRow, NameColumn + answer->cursor);
  const ui::MenuChoice option = ui::MenuBox(ui, "Overlay,Prefix", "Options:");
  if (!option.chosen()) return Next::To(Step::FileList);

  const std::string backup = BackupName(selectedFile);
  const dbf::CloneWrite written =
      option.index == 1 ? dbf::CloneOverlay(session.files, selectedFile, source)
                        : dbf::ClonePrefix(session.files, selectedFile, backup, source);
  switch (written) {
    case dbf::CloneWrite::Written: {
      session.rescanNeeded = true;
      Next next = Next::To(Step::StructureScreen);
      next.open.tableIndex = tableIndex;
      return next;
    }
    case dbf::CloneWrite::OpenFailed:
      ui::MessageBox(ui, "Open Error On: " + selectedFile, 2, platform::NameCodePage);
      break;
    case dbf::CloneWrite::WriteFailed:
      ui::MessageBox(ui, "Write Error On: " + selectedFile, 2, platform::NameCodePage);
      break;
    case dbf::CloneWrite::BackupExists:
      ui::MessageBox(ui, backup + " Exists, Not Cloned!", 2, platform::NameCodePage);
      break;
    case dbf::CloneWrite::NotPlaced:
      ui::MessageBox(ui, selectedFile + " Not Cloned!", 2, platform::NameCodePage);
      break;
  }
  return Relist(session);
}

Next RunTableEditor(Session& session, const std::string& target) {
  std::string program = session.processes.Environment("TABULON_ZEPHO");
  if (program.empty()) program = "ZEPHO";
  // the table directory may be the current one, named by nothing
  const std::string argument = target.empty() ? "." : platform::PathAsArgument(target);
  session.ui.console().Suspend();
  const platform::RunResult result = session.processes.RunProgram(program, {argument});
  session.ui.console().Resume();
  if (result != platform::RunResult::Finished)
    ui::MessageBox(session.ui, "Cannot Start: " + program, 2, platform::NameCodePage);
  return Relist(session);
}

Next RunCommandInterpreter(Session& session) {
  ui::Ui& ui = session.ui;
  const std::string blanks(80, ' ');
  for (int row = 1; row <= 23; ++row) ui.screen().PutText(blanks, row, 1, ui.colours().text);
  ui.screen().StatusLine(24, "Type EXIT to return to TABULON");
  ui.screen().PlaceCursor(25, 1);
  ui.console().Suspend();
  const platform::RunResult result = session.processes.RunShell();
  ui.console().Resume();
  if (result != platform::RunResult::Finished) {
    std::string shell = session.processes.Environment("SHELL");
    if (shell.empty()) shell = "/bin/sh";
    ui::MessageBox(ui, "Cannot Start: " + shell, 2, platform::NameCodePage);
  }
  return Next::To(Step::FileList);
}

}  // namespace tabulon::shell
