/*
 * Settles which memo file belongs to a table and words the findings about it. FindMemoFile takes
 * the candidates in order and stops at the first that exists, reading just its header to get the
 * geometry that block numbers are measured against. ReportMemoFile then turns a failed lookup into
 * a finding whose weight can depend on whether records name blocks, while ReportBlocksBeyondEnd
 * covers blocks past the end of a file that was found.
 */
#include "check/memo_check.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "check/finding_text.h"

namespace tabulon::check {

MemoLookup FindMemoFile(const platform::Files& files, const std::string& tablePath,
                        uint8_t version) {
  MemoLookup lookup;
  const dbf::MemoFormat format = dbf::MemoFormatOf(version);
  if (format == dbf::MemoFormat::None) {
    lookup.state = MemoLookup::State::NoFormat;
    return lookup;
  }
  lookup.candidates = dbf::MemoPathCandidates(tablePath, format);
  for (const std::string& path : lookup.candidates) {
    int error = 0;
    const platform::PathKind kind = files.KindOf(path, true, &error);
    // Only a path with nothing there leads to the next candidate; whatever is found first settles
    // the result, even if it cannot be read.
    if (kind == platform::PathKind::Nothing) continue;
    lookup.path = path;
    // Assumed until the header has been read, so the early returns below need to add just a
    // reason; the switch replaces it.
    lookup.state = MemoLookup::State::Unreadable;
    if (kind == platform::PathKind::Unknown) {
      lookup.reason = std::strerror(error);
      return lookup;
    }
    if (kind != platform::PathKind::RegularFile) {
      lookup.reason = "not a regular file";
      return lookup;
    }
    int openError = 0;
    std::optional<platform::File> file = files.Open(path, platform::OpenMode::Read, &openError);
    if (!file) {
      lookup.reason = std::strerror(openError);
      return lookup;
    }
    const int64_t length = file->Length();
    std::array<uint8_t, dbf::MemoHeaderSize> start{};
    // A negative length is an error number with its sign turned. It makes want 0 and is carried
    // over into got, so the two differ and the error is reported below. A file of 100 bytes asks
    // for 100, which leaves its shortness for the geometry to judge.
    const int64_t want = std::min(std::max<int64_t>(length, 0), dbf::MemoHeaderSize);
    const int64_t got = length < 0 ? length : file->ReadAt(0, start.data(), want);
    if (got != want) {
      lookup.reason = got < 0 ? std::strerror(static_cast<int>(-got)) : "it got shorter while read";
      return lookup;
    }
    // Passes just the bytes that were read, not the zeros that fill the rest of the buffer.
    lookup.geometry = dbf::MemoGeometryOf(
        format, std::span<const uint8_t>(start.data(), static_cast<size_t>(got)), length);
    switch (lookup.geometry.status) {
      case dbf::MemoStatus::Text:
        lookup.state = MemoLookup::State::Found;
        break;
      case dbf::MemoStatus::EmptyFile:
        lookup.state = MemoLookup::State::BadHeader;
        lookup.reason = "it holds 0 bytes";
        break;
      default:
        lookup.state = MemoLookup::State::BadHeader;
        // A file of 100 bytes is called too short; from 512 bytes on, the block size is named as
        // the cause.
        lookup.reason = length < dbf::MemoHeaderSize ? "it is shorter than its 512-byte header"
                                                     : "its header gives a block size of 0";
        break;
    }
    return lookup;
  }
  // No candidate exists: state still has its initial value, Missing, and the candidates are kept
  // for ReportMemoFile to name.
  return lookup;
}

// Needs a lookup whose geometry was filled in, since the text quotes the file's length, block
// count and block size.
void ReportBlocksBeyondEnd(std::vector<Finding>& findings, const std::string& fieldName,
                           const Tally& beyond, const MemoLookup& memo) {
  AddFinding(findings, Code("memo-block-beyond-end"),
             "field " + fieldName +
                 " (M): " + Plural(beyond.count, "record names a block", "records name blocks") +
                 " beyond the end of " + NameOf(memo.path) + " (" +
                 Plural(memo.geometry.length, "byte", "bytes") + ", " +
                 Plural(memo.geometry.blocks, "block", "blocks") + " of " +
                 Number(memo.geometry.blockSize) + "): " + RecordList(beyond.records, beyond.count),
             beyond.records, beyond.offsets);
}

void ReportMemoFile(std::vector<Finding>& findings, const MemoLookup& memo,
                    const std::vector<std::string>& memoFields, int64_t referencing,
                    uint8_t version) {
  if (memoFields.empty()) return;
  // Names the first field and counts the rest: NOTES, TEXT and INFO give "memo fields NOTES and 2
  // more".
  std::string fields = "memo field " + memoFields[0];
  if (memoFields.size() > 1)
    fields = "memo fields " + memoFields[0] + " and " +
             Number(static_cast<int64_t>(memoFields.size()) - 1) + " more";
  const std::string uses =
      referencing == 0 ? "no record names a memo block"
                       : Plural(referencing, "memo block is named", "memo blocks are named");
  // With no block named by any record, the absent file takes no memo text with it, so the finding
  // is made milder.
  const FindingCode missing =
      referencing > 0 ? Code("memo-file-missing") : Code("memo-file-missing").Milder();
  switch (memo.state) {
    case MemoLookup::State::Found:
      break;
    case MemoLookup::State::NoFormat:
      // The version byte is the first byte of the table, hence offset 0 with an empty record list.
      AddFinding(findings, missing,
                 fields + ", but version byte " + Hex(version) + " names no memo file; " + uses, {},
                 {0});
      break;
    case MemoLookup::State::Missing: {
      std::string names;
      for (const std::string& candidate : memo.candidates)
        names += (names.empty() ? "" : " or ") + NameOf(candidate);
      AddFinding(findings, missing,
                 fields + ", but no memo file beside the table (" + names + "); " + uses);
      break;
    }
    case MemoLookup::State::Unreadable:
      AddFinding(findings, Code("memo-file-unreadable"),
                 NameOf(memo.path) + " cannot be read: " + memo.reason + "; " + uses);
      break;
    case MemoLookup::State::BadHeader:
      AddFinding(findings, Code("memo-header-bad"),
                 NameOf(memo.path) + ": " + memo.reason + "; " + uses);
      break;
  }
}

}  // namespace tabulon::check
