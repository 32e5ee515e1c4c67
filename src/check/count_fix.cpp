/*
 * Applies two repairs to a table file, a corrected record count and a cut tail, and builds the
 * texts and shell commands that describe and undo them. Both repairs run in the same order: claim
 * a free backup name, open the table, compare its bytes with what the check saw, save the old
 * bytes, and only then write. A refusal at any step before the write leaves the table as it was.
 * The outcome travels in a FixResult, whose error says which step stopped the repair.
 */
#include "check/count_fix.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "dbf/checked_writer.h"

namespace tabulon::check {

namespace {

// Two lower-case hex digits per byte, parted by blanks, in file order: 12 in the first byte gives
// "0c", from 12 >> 4 = 0 and 12 & 15 = 12.
std::string Bytes(const std::array<uint8_t, 4>& bytes) {
  constexpr const char* Digits = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : bytes) {
    if (!text.empty()) text += ' ';
    text += Digits[byte >> 4];
    text += Digits[byte & 15];
  }
  return text;
}

// A negative result is an errno value with its sign turned; zero or more means that the transfer
// ended early without an error number.
std::string ErrorText(int64_t result) {
  return result < 0 ? std::strerror(static_cast<int>(-result)) : "a short read or write";
}

}  // namespace

std::string FixText(const CountFix& fix) {
  return "at offset " + std::to_string(CountOffset) + ": " + Bytes(fix.oldBytes) + " -> " +
         Bytes(fix.newBytes) + " (record count " + std::to_string(fix.oldCount) + " -> " +
         std::to_string(fix.newCount) + ")";
}

// Only words made wholly of the listed characters stay bare. An empty word is quoted too, since
// without the quotes the shell would see no word at all.
std::string ShellWord(const std::string& word) {
  const bool plain = !word.empty() && word.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789_./-+,=:") == std::string::npos;
  if (plain) return word;
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote in the word closes them, adds an
  // escaped quote and opens them again: it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// conv=notrunc keeps the records: without it dd would cut the table off where the restored header
// begins to be written.
std::string RestoreCommand(const std::string& tablePath, const std::string& savedPath,
                           int headerLength) {
  // iflag=fullblock: one whole block of headerLength bytes even from a slow source
  return "dd if=" + ShellWord(savedPath) + " of=" + ShellWord(tablePath) +
         " bs=" + std::to_string(headerLength) + " count=1 iflag=fullblock conv=notrunc";
}

namespace {

// Not following links: a link there, even to nothing, would have the save written through it.
bool NameTaken(const platform::Files& files, const std::string& path) {
  return files.KindOf(path, false) != platform::PathKind::Nothing;
}

// The bytes saved in a new file and read back whole; a backup cut short saves nothing and
// would only stand in the way of the next try, so it is removed. Empty on success.
std::string SaveBackup(const platform::Files& files, const std::string& path,
                       std::string_view bytes) {
  // A failed creation returns before the removal below, so that only a file made here is ever
  // removed.
  int openError = 0;
  std::optional<platform::File> saved = files.Create(path, &openError);
  if (!saved) return "cannot create " + path + ": " + std::strerror(openError);
  const auto size = static_cast<int64_t>(bytes.size());
  const int64_t put = saved->WriteAt(0, bytes.data(), size);
  std::string back(bytes.size(), '\0');
  // After a short or failed write nothing is read back; reread takes the value of put, and the
  // size test below already fails.
  const int64_t reread = put == size ? saved->ReadAt(0, back.data(), put) : put;
  saved->Close();
  if (put == size && reread == put && back == bytes) return "";
  files.Remove(path);
  return "cannot save the bytes in " + path + ": " + ErrorText(put) + "; the table was not written";
}

// The table open for writing, with the name its saved bytes will take (the table's path and
// the ending) free; otherwise nullopt, and result says why.
std::optional<platform::File> OpenForFix(const platform::Files& files, const std::string& tablePath,
                                         const char* ending, FixResult& result) {
  // The path is set before any test, so a filled savedPath does not prove that a backup exists;
  // the caller has to look at applied and error.
  result.savedPath = tablePath + ending;
  if (NameTaken(files, result.savedPath)) {
    result.error = result.savedPath + " exists; nothing written";
    return std::nullopt;
  }
  int openError = 0;
  std::optional<platform::File> table =
      files.Open(tablePath, platform::OpenMode::ReadWrite, &openError);
  if (!table)
    result.error = "cannot open the table for writing: " + std::string(std::strerror(openError));
  return table;
}

}  // namespace

FixResult ApplyCountFix(const platform::Files& files, const std::string& tablePath,
                        const CountFix& fix) {
  // The whole header area is saved although four bytes change, because the restore command copies
  // headerLength bytes back as one block. The length must be at least dbf::HeaderSize, as that
  // many bytes are copied out of head further down.
  FixResult result;
  std::optional<platform::File> table = OpenForFix(files, tablePath, ".hdr", result);
  if (!table) return result;
  std::string head(static_cast<size_t>(fix.headerLength), '\0');
  const int64_t got = table->ReadAt(0, head.data(), fix.headerLength);
  if (got != fix.headerLength) {
    result.error = "cannot read the header: " + ErrorText(got);
    return result;
  }
  // Compared as raw bytes with what the check read, before the backup is made, so a refusal here
  // leaves no new file behind.
  if (std::memcmp(head.data() + CountOffset, fix.oldBytes.data(), 4) != 0) {
    result.error = "the record count changed since the check; nothing written";
    return result;
  }
  if (std::string saved = SaveBackup(files, result.savedPath, head); !saved.empty()) {
    result.error = std::move(saved);
    return result;
  }

  // The writer works on a dbf::Table, so one is put together from the path, the open handle and
  // the header bytes just read. The handle moves into it, and table must not be used after that.
  dbf::Table written;
  written.path = tablePath;
  written.handle = std::move(*table);
  std::copy_n(head.begin(), dbf::HeaderSize, written.header.bytes.begin());
  dbf::CheckedWriter writer(written);
  if (writer.WriteCount(fix.newCount) != dbf::ChangeCheck::Allowed) {
    // The four bytes are read again to learn whether the failed write touched them. If they cannot
    // be read, or differ from the old ones, the backup stays, as it may be the only copy of the
    // old header.
    std::array<uint8_t, 4> now{};
    // bytes 4-7 as they were: the table is unchanged and the backup is not needed
    if (written.handle.ReadAt(CountOffset, now.data(), 4) == 4 && now == fix.oldBytes)
      files.Remove(result.savedPath);
    result.error = "writing the count failed";
    return result;
  }
  result.applied = true;
  return result;
}

std::string TailFixText(const TailFix& fix) {
  return "at offset " + std::to_string(fix.offset) + ": " + std::to_string(fix.length) +
         (fix.length == 1 ? " byte" : " bytes") + " cut, 0x1A in their place";
}

// oflag=seek_bytes makes seek count bytes; without it an offset of 1313 would mean 1313 blocks of
// 1M. conv=notrunc keeps the records in front of the offset.
std::string RestoreTailCommand(const std::string& tablePath, const std::string& savedPath,
                               int64_t offset) {
  return "dd if=" + ShellWord(savedPath) + " of=" + ShellWord(tablePath) +
         " bs=1M seek=" + std::to_string(offset) + " oflag=seek_bytes conv=notrunc";
}

// Unlike the count repair, this one takes the lock before it compares and saves, so that a program
// honouring the lock cannot append records between the comparison and the cut.
FixResult ApplyTailFix(const platform::Files& files, const std::string& tablePath,
                       const TailFix& fix) {
  FixResult result;
  std::optional<platform::File> file = OpenForFix(files, tablePath, ".tail", result);
  if (!file) return result;
  dbf::Table table;
  table.path = tablePath;
  table.handle = std::move(*file);
  // The header has to be in the table before the writer begins on it.
  if (table.handle.ReadAt(0, table.header.bytes.data(), dbf::HeaderSize) != dbf::HeaderSize) {
    result.error = "cannot read the header";
    return result;
  }
  dbf::CheckedWriter writer(table);
  switch (writer.Begin(dbf::CheckedWriter::Locking::Whole)) {
    case dbf::ChangeCheck::Allowed:
      break;
    case dbf::ChangeCheck::Locked:
      result.error = "another program holds a lock on the table; nothing written";
      return result;
    default:
      result.error = "the table cannot be written; nothing written";
      return result;
  }
  // the same tail as the check found, and nothing after it
  std::string tail(static_cast<size_t>(fix.length), '\0');
  // The size must match exactly: a tail of 33 bytes at offset 1313 needs a file of 1346 bytes, and
  // one byte more is refused. The bytes are then read again and may hold only 0x00 and 0x1A, so a
  // record written there since is not cut. The view is given its length 2 because its first
  // character is a NUL, which would otherwise end it.
  const bool same = writer.end().size == fix.offset + fix.length &&
                    table.handle.ReadAt(fix.offset, tail.data(), fix.length) == fix.length &&
                    tail.find_first_not_of(std::string_view("\0\x1A", 2)) == std::string::npos;
  if (!same) {
    result.error = "the table's end changed since the check; nothing written";
    return result;
  }
  if (std::string saved = SaveBackup(files, result.savedPath, tail); !saved.empty()) {
    result.error = std::move(saved);
    return result;
  }
  // The backup is kept on failure, since the file may already have been changed; the message names
  // the offset that the restore command needs.
  if (writer.EndAt(fix.offset) != dbf::ChangeCheck::Allowed) {
    result.error = "ending the table failed; the bytes it held from offset " +
                   std::to_string(fix.offset) + " are in " + result.savedPath;
    return result;
  }
  result.applied = true;
  return result;
}

}  // namespace tabulon::check
