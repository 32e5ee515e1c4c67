#include "dbf/clone_header.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <span>

#include "dbf/checked_writer.h"
#include "dbf/table.h"
#include "platform/text.h"

namespace tabulon::dbf {

namespace {

// (file size - header length) div record length from the cloned header, as bytes 4-7.
// A record length of 0 gives no count: the cloned one stays.
std::string CountedHead(const CloneSource& source, int64_t fileSize) {
  std::string head = source.bytes;
  if (source.recordLength == 0) return head;
  const int64_t count = std::clamp<int64_t>((fileSize - source.headerLength) / source.recordLength,
                                            0, MaxRecordCount);
  platform::WriteLe32(std::span(reinterpret_cast<uint8_t*>(head.data()), head.size()),
                      RecordCountOffset, static_cast<uint32_t>(count));
  return head;
}

// A table of a file being written: the writer's checks and header writes apply to it.
Table Holding(platform::File file, const std::string& path) {
  Table table;
  table.path = path;
  table.handle = std::move(file);
  return table;
}

// The backup as a copy of the target, where no second name can be had: written under no
// name and given the backup's name only whole, never over a file of that name.
int CopyAsBackup(const platform::Files& files, platform::File& old, const std::string& backup) {
  int error = 0;
  std::optional<platform::File> copy =
      files.CreateTemporary(backup, old.Mode().value_or(0666), &error);
  if (!copy) return error;
  const int64_t size = old.Length();
  const int64_t copied = copy->CopyFrom(old, 0, 0);
  if (size < 0 || copied != size) {
    files.DiscardTemporary(*copy);
    return copied < 0 ? static_cast<int>(-copied) : EIO;
  }
  if (const std::optional<platform::FileTimes> times = old.Times()) copy->SetTimes(*times);
  const int placed = files.PlaceTemporary(*copy, backup, false);
  if (placed != 0) files.DiscardTemporary(*copy);
  return placed;
}

}  // namespace

CloneRead ReadCloneSource(const platform::Files& files, const std::string& path,
                          CloneSource& source) {
  std::optional<platform::File> file = files.Open(path, platform::OpenMode::Read);
  if (!file) return CloneRead::OpenFailed;
  TableHeader header;
  if (file->ReadAt(0, header.bytes.data(), HeaderSize) != HeaderSize)
    return CloneRead::HeaderFailed;
  source.headerLength = header.headerLength();
  source.recordLength = header.recordLength();
  if (source.headerLength <= HeaderSize) {
    source.bytes.assign(reinterpret_cast<const char*>(header.bytes.data()), HeaderSize);
    source.bytes += std::string("\r\0", 2);
    return CloneRead::Read;
  }
  source.bytes.resize(static_cast<size_t>(source.headerLength));
  if (file->ReadAt(0, source.bytes.data(), source.headerLength) != source.headerLength)
    return CloneRead::FieldsFailed;
  return CloneRead::Read;
}

CloneWrite CloneOverlay(const platform::Files& files, const std::string& target,
                        const CloneSource& source) {
  std::optional<platform::File> file = files.Open(target, platform::OpenMode::ReadWrite);
  if (!file) return CloneWrite::OpenFailed;
  Table table = Holding(std::move(*file), target);
  const int64_t before = table.handle.Length();
  if (before < 0) return CloneWrite::WriteFailed;
  const std::string head =
      CountedHead(source, std::max(before, static_cast<int64_t>(source.bytes.size())));
  CheckedWriter writer(table);
  return writer.WriteAt(0, head) == ChangeCheck::Allowed ? CloneWrite::Written
                                                         : CloneWrite::WriteFailed;
}

CloneWrite ClonePrefix(const platform::Files& files, const std::string& target,
                       const std::string& backup, const CloneSource& source) {
  if (files.IdentityOf(backup) || files.Exists(backup)) return CloneWrite::BackupExists;
  std::optional<platform::File> old = files.Open(target, platform::OpenMode::Read);
  if (!old) return CloneWrite::OpenFailed;
  const int64_t oldSize = old->Length();
  std::optional<platform::File> made = files.CreateTemporary(target, old->Mode().value_or(0666));
  if (oldSize < 0 || !made) return CloneWrite::WriteFailed;
  Table table = Holding(std::move(*made), "");
  auto failed = [&](CloneWrite result) {
    files.DiscardTemporary(table.handle);
    return result;
  };
  const std::string head = CountedHead(source, static_cast<int64_t>(source.bytes.size()) + oldSize);
  const auto headSize = static_cast<int64_t>(head.size());
  CheckedWriter writer(table);
  if (writer.WriteAt(0, head) != ChangeCheck::Allowed) return failed(CloneWrite::WriteFailed);
  if (table.handle.CopyFrom(*old, 0, headSize) != oldSize) return failed(CloneWrite::WriteFailed);

  // the backup first, as a second name of the old table: the target's name keeps it
  int linked = files.Link(target, backup);
  if (linked == EEXIST) return failed(CloneWrite::BackupExists);
  if (linked == EPERM || linked == EXDEV || linked == EOPNOTSUPP || linked == EMLINK)
    linked = CopyAsBackup(files, *old, backup);
  if (linked == EEXIST) return failed(CloneWrite::BackupExists);
  if (linked != 0) return failed(CloneWrite::NotPlaced);
  old->Close();
  // the new table over the target in one rename
  if (files.PlaceTemporary(table.handle, target, true) != 0) {
    files.Remove(backup);
    return failed(CloneWrite::NotPlaced);
  }
  return CloneWrite::Written;
}

}  // namespace tabulon::dbf
