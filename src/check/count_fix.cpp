#include "check/count_fix.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "dbf/checked_writer.h"

namespace tabulon::check {

namespace {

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

std::string ErrorText(int64_t result) {
  return result < 0 ? std::strerror(static_cast<int>(-result)) : "a short read or write";
}

}  // namespace

std::string FixText(const CountFix& fix) {
  return "at offset " + std::to_string(CountOffset) + ": " + Bytes(fix.oldBytes) + " -> " +
         Bytes(fix.newBytes) + " (record count " + std::to_string(fix.oldCount) + " -> " +
         std::to_string(fix.newCount) + ")";
}

std::string ShellWord(const std::string& word) {
  const bool plain = !word.empty() && word.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789_./-+,=:") == std::string::npos;
  if (plain) return word;
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string RestoreCommand(const std::string& tablePath, const std::string& savedPath,
                           int headerLength) {
  // iflag=fullblock: one whole block of headerLength bytes even from a slow source
  return "dd if=" + ShellWord(savedPath) + " of=" + ShellWord(tablePath) +
         " bs=" + std::to_string(headerLength) + " count=1 iflag=fullblock conv=notrunc";
}

FixResult ApplyCountFix(const platform::Files& files, const std::string& tablePath,
                        const CountFix& fix) {
  FixResult result;
  result.savedPath = tablePath + ".hdr";
  // not following links: a link there, even to nothing, would have the save written through it
  if (files.KindOf(result.savedPath, false) != platform::PathKind::Nothing) {
    result.error = result.savedPath + " exists; nothing written";
    return result;
  }
  int openError = 0;
  std::optional<platform::File> table =
      files.Open(tablePath, platform::OpenMode::ReadWrite, &openError);
  if (!table) {
    result.error = "cannot open the table for writing: " + std::string(std::strerror(openError));
    return result;
  }
  std::vector<uint8_t> head(static_cast<size_t>(fix.headerLength));
  const int64_t got = table->ReadAt(0, head.data(), fix.headerLength);
  if (got != fix.headerLength) {
    result.error = "cannot read the header: " + ErrorText(got);
    return result;
  }
  if (std::memcmp(head.data() + CountOffset, fix.oldBytes.data(), 4) != 0) {
    result.error = "the record count changed since the check; nothing written";
    return result;
  }

  std::optional<platform::File> saved = files.Create(result.savedPath, &openError);
  if (!saved) {
    result.error = "cannot create " + result.savedPath + ": " + std::strerror(openError);
    return result;
  }
  const int64_t put = saved->WriteAt(0, head.data(), fix.headerLength);
  std::vector<uint8_t> back(head.size());
  const int64_t reread = put == fix.headerLength ? saved->ReadAt(0, back.data(), put) : put;
  saved->Close();
  if (put != fix.headerLength || reread != put || back != head) {
    // a backup cut short saves nothing and would only stand in the way of the next try
    files.Remove(result.savedPath);
    result.error = "cannot save the header in " + result.savedPath + ": " + ErrorText(put) +
                   "; the table was not written";
    return result;
  }

  dbf::Table written;
  written.path = tablePath;
  written.handle = std::move(*table);
  std::copy_n(head.begin(), dbf::HeaderSize, written.header.bytes.begin());
  dbf::CheckedWriter writer(written);
  if (writer.WriteCount(fix.newCount) != dbf::ChangeCheck::Allowed) {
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

}  // namespace tabulon::check
