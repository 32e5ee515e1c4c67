#include "shell/file_operations.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "dbf/table.h"
#include "platform/key_codes.h"
#include "platform/text.h"
#include "ui/menu_box.h"
#include "ui/prompts.h"

namespace tabulon::shell {

namespace {

using Step = Next::Step;

constexpr int NameRow = 12;
constexpr int NameColumn = 8;

// A file made beside its target and removed again unless it was put in place.
class TemporaryFile {
 public:
  TemporaryFile(const platform::Files& files, platform::File file)
      : files_(files), file_(std::move(file)), path_(file_.path()) {}
  ~TemporaryFile() {
    file_.Close();
    if (!placed_) files_.Remove(path_);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  platform::File& file() { return file_; }
  const std::string& path() const { return path_; }
  // The file now lives under another name; it is no longer removed.
  void Placed() { placed_ = true; }

 private:
  const platform::Files& files_;
  platform::File file_;
  std::string path_;
  bool placed_ = false;
};

// The name box of the operations: the prompt over a 64-column field prefilled with the
// selected file. A name longer than the field would be cut, and the operation would act on
// another file: it is refused before the box opens. nullopt when refused or left with Esc.
std::optional<ui::InputAnswer> AskName(Session& session, const std::string& prompt,
                                       const std::string& selectedFile) {
  if (selectedFile.size() > static_cast<size_t>(NameFieldWidth)) {
    ui::MessageBox(session.ui, "Name Too Long: " + selectedFile, 2);
    return std::nullopt;
  }
  std::string value = selectedFile;
  value.resize(static_cast<size_t>(NameFieldWidth), ' ');
  ui::InputAnswer answer = ui::InputBox(session.ui, prompt, value, NameRow, NameColumn);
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

// What the file holds up to its first record, read to become another table's header.
struct CloneSource {
  std::string bytes;  // written from byte 0 of the target
  uint16_t headerLength = 0;
  uint16_t recordLength = 0;
};

enum class CloneRead { Read, OpenFailed, HeaderFailed, FieldsFailed };

// The source's first headerLength bytes: the header, its descriptors, its terminator and
// whatever it keeps before its records (a Visual FoxPro table keeps 263 bytes there), so
// that the target's records start where the cloned header says. A header length below 33
// leaves no room for a descriptor or the terminator: the 32-byte header and 13, 0 then.
CloneRead ReadCloneSource(const platform::Files& files, const std::string& path,
                          CloneSource& source) {
  std::optional<platform::File> file = files.Open(path, platform::OpenMode::Read);
  if (!file) return CloneRead::OpenFailed;
  dbf::TableHeader header;
  if (file->ReadAt(0, header.bytes.data(), dbf::HeaderSize) != dbf::HeaderSize)
    return CloneRead::HeaderFailed;
  source.headerLength = header.headerLength();
  source.recordLength = header.recordLength();
  if (source.headerLength <= dbf::HeaderSize) {
    source.bytes.assign(reinterpret_cast<const char*>(header.bytes.data()), dbf::HeaderSize);
    source.bytes += std::string("\r\0", 2);
    return CloneRead::Read;
  }
  source.bytes.resize(static_cast<size_t>(source.headerLength));
  if (file->ReadAt(0, source.bytes.data(), source.headerLength) != source.headerLength)
    return CloneRead::FieldsFailed;
  return CloneRead::Read;
}

// (file size - header length) div record length from the cloned header, as bytes 4-7.
// A record length of 0 gives no count: the cloned one stays.
void SetRecordCount(std::string& head, int64_t fileSize, const CloneSource& source) {
  if (source.recordLength == 0) return;
  const int64_t count = std::clamp<int64_t>((fileSize - source.headerLength) / source.recordLength,
                                            0, dbf::MaxRecordCount);
  platform::WriteLe32(std::span(reinterpret_cast<uint8_t*>(head.data()), head.size()), 4,
                      static_cast<uint32_t>(count));
}

enum class CloneWrite { Written, OpenFailed, WriteFailed, BackupExists, NotPlaced };

CloneWrite Overlay(const platform::Files& files, const std::string& target,
                   const CloneSource& source) {
  std::optional<platform::File> file = files.Open(target, platform::OpenMode::ReadWrite);
  if (!file) return CloneWrite::OpenFailed;
  const int64_t before = file->Length();
  if (before < 0) return CloneWrite::WriteFailed;
  // nothing after the cloned bytes changes and the file is never shortened
  std::string head = source.bytes;
  SetRecordCount(head, std::max(before, static_cast<int64_t>(head.size())), source);
  const int64_t size = static_cast<int64_t>(head.size());
  return file->WriteAt(0, head.data(), size) == size ? CloneWrite::Written
                                                     : CloneWrite::WriteFailed;
}

// The new table is written whole under a temporary name first; only then does the old
// file take the backup name and the new one the table's. A failure before that changes
// nothing; one after it puts the old file back.
CloneWrite Prefix(const platform::Files& files, const std::string& target,
                  const std::string& backup, const CloneSource& source) {
  if (files.IdentityOf(backup) || files.Exists(backup)) return CloneWrite::BackupExists;
  std::optional<platform::File> old = files.Open(target, platform::OpenMode::Read);
  if (!old) return CloneWrite::OpenFailed;
  const int64_t oldSize = old->Length();
  std::optional<platform::File> made = files.CreateBeside(target, old->Mode().value_or(0666));
  if (oldSize < 0 || !made) return CloneWrite::WriteFailed;
  TemporaryFile temporary(files, std::move(*made));
  std::string head = source.bytes;
  const int64_t headSize = static_cast<int64_t>(head.size());
  SetRecordCount(head, headSize + oldSize, source);
  if (temporary.file().WriteAt(0, head.data(), headSize) != headSize)
    return CloneWrite::WriteFailed;
  if (temporary.file().CopyFrom(*old, 0, headSize) != oldSize) return CloneWrite::WriteFailed;
  old->Close();

  const int moved = files.RenameNoReplace(target, backup);
  if (moved == EEXIST) return CloneWrite::BackupExists;
  if (moved != 0) return CloneWrite::NotPlaced;
  if (files.RenameNoReplace(temporary.path(), target) != 0) {
    files.RenameNoReplace(backup, target);
    return CloneWrite::NotPlaced;
  }
  temporary.Placed();
  return CloneWrite::Written;
}

// Copies source to target through a file beside the target; 0 or the errno.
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
  std::optional<platform::File> made = files.CreateBeside(target, mode, &error);
  if (!made) return error;
  TemporaryFile temporary(files, std::move(*made));
  const int64_t copied = temporary.file().CopyFrom(*from, 0, 0);
  if (copied < 0) return static_cast<int>(-copied);
  if (copied != size) return EIO;
  if (int e = temporary.file().SetTimes(*times)) return e;
  temporary.file().Close();
  if (int e = files.Rename(temporary.path(), target)) return e;
  temporary.Placed();
  return 0;
}

}  // namespace

std::string BackupName(const std::string& path) {
  if (path.empty()) return "K";
  std::string backup = path;
  backup.back() = backup.back() >= 'a' && backup.back() <= 'z' ? 'k' : 'K';
  return backup;
}

bool CopyFileConfirmed(Session& session, const std::string& source, const std::string& target) {
  if (source.empty() || target.empty()) return false;
  // the same file under another name: creating the target would empty the source
  const std::optional<platform::FileIdentity> from = session.files.IdentityOf(source);
  if (from && from == session.files.IdentityOf(target)) return false;
  if (session.files.Exists(target) && !ui::AskYesNo(session.ui, target + " Exists, Copy Over?"))
    return false;
  return CopyThroughTemporary(session.files, source, target) == 0;
}

Next RenameTable(Session& session, const std::string& selectedFile) {
  const std::optional<ui::InputAnswer> answer = AskName(session, "Rename To:", selectedFile);
  if (!answer || answer->text.empty()) return Next::To(Step::FileList);
  const std::string newName = TargetName(answer->text);
  ui::Ui& ui = session.ui;
  const int renamed =
      session.files.Exists(newName) ? EEXIST : session.files.RenameNoReplace(selectedFile, newName);
  if (renamed == EEXIST) {
    ui::MessageBox(ui, newName + " Exists!", 1);
    return Next::To(Step::FileList);
  }
  if (renamed == EXDEV)
    ui::MessageBox(ui, "Not Renamed, Other File System: " + newName, 1);
  else if (renamed != 0)
    ui::MessageBox(ui, selectedFile + " Not Renamed!", 1);
  return Relist(session);
}

Next CopyTable(Session& session, const std::string& selectedFile) {
  const std::optional<ui::InputAnswer> answer = AskName(session, "Copy To:", selectedFile);
  if (!answer) return Next::To(Step::FileList);
  ui::MessageBox(session.ui, "Copying " + selectedFile, 1);
  if (CopyFileConfirmed(session, selectedFile, TargetName(answer->text))) {
    ui::MessageBox(session.ui, selectedFile + " Copied!", 1);
    return Relist(session);
  }
  ui::MessageBox(session.ui, selectedFile + " Not Copied!", 1);
  return Next::To(Step::FileList);
}

Next DeleteTable(Session& session, const std::string& selectedFile) {
  if (!ui::AskYesNo(session.ui, "Delete " + selectedFile + "?")) return Next::To(Step::FileList);
  if (session.files.Remove(selectedFile) != 0)
    ui::MessageBox(session.ui, selectedFile + " Not Deleted!", 1);
  return Relist(session);
}

Next CloneHeader(Session& session, const std::string& selectedFile, int tableIndex) {
  ui::Ui& ui = session.ui;
  const std::optional<ui::InputAnswer> answer = AskName(session, "Copy From:", selectedFile);
  if (!answer) return Next::To(Step::FileList);
  const std::string& sourceName = answer->text;
  if (!session.files.Exists(sourceName)) return Next::To(Step::ReturnToList);

  CloneSource source;
  switch (ReadCloneSource(session.files, sourceName, source)) {
    case CloneRead::Read:
      break;
    case CloneRead::OpenFailed:
      ui::MessageBox(ui, "Open Error On: " + sourceName, 2);
      return Next::To(Step::FileList);
    case CloneRead::HeaderFailed:
      ui::MessageBox(ui, "Read Error On Header: " + sourceName, 2);
      return Next::To(Step::FileList);
    case CloneRead::FieldsFailed:
      ui::MessageBox(ui, "Read Error On Fields: " + sourceName, 2);
      return Next::To(Step::FileList);
  }

  // the menu opens where the name box's editor left its cursor
  ui.screen().PlaceCursor(NameRow, NameColumn + answer->cursor);
  const ui::MenuChoice option = ui::MenuBox(ui, "Overlay,Prefix", "Options:");
  if (!option.chosen()) return Next::To(Step::FileList);

  const std::string backup = BackupName(selectedFile);
  const CloneWrite written = option.index == 1
                                 ? Overlay(session.files, selectedFile, source)
                                 : Prefix(session.files, selectedFile, backup, source);
  switch (written) {
    case CloneWrite::Written: {
      session.rescanNeeded = true;
      Next next = Next::To(Step::StructureScreen);
      next.open.tableIndex = tableIndex;
      return next;
    }
    case CloneWrite::OpenFailed:
      ui::MessageBox(ui, "Open Error On: " + selectedFile, 2);
      break;
    case CloneWrite::WriteFailed:
      ui::MessageBox(ui, "Write Error On: " + selectedFile, 2);
      break;
    case CloneWrite::BackupExists:
      ui::MessageBox(ui, backup + " Exists, Not Cloned!", 2);
      break;
    case CloneWrite::NotPlaced:
      ui::MessageBox(ui, selectedFile + " Not Cloned!", 2);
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
    ui::MessageBox(session.ui, "Cannot Start: " + program, 2);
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
    ui::MessageBox(ui, "Cannot Start: " + shell, 2);
  }
  return Next::To(Step::FileList);
}

}  // namespace tabulon::shell
