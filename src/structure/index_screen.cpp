/*
 * Finds the index files that go with a table and shows an index file's header. Reading goes
 * through ReadHeaderShowingFailure, which reports a failure on the screen and returns nothing when
 * there is no header to use. The searches compare a file's key, in capitals, with the table's
 * fields and write the accepted names into the caller's list. FindMatchingIndexes first brings
 * that list to its full size, while IndexSearch works within the size it is given.
 */
#include "structure/index_screen.h"

#include <optional>
#include <utility>

#include "index/index_header.h"
#include "index/matching_index.h"
#include "platform/text.h"
#include "ui/menu_box.h"
#include "ui/prompts.h"

namespace tabulon::structure {

namespace {

constexpr size_t IndexNameWidth = 12;

// The key of an index file in capitals, as the matching compares it.
std::string KeyOf(const IndexLines& lines, const std::string& name) {
  // No box is opened, but the name still appears on row 25 and a failure still shows its message.
  return platform::Upper(ReadIndexHeader(lines.ui, lines.files, lines.directory + name, false));
}

// Writes every accepted index file of the directory into list[slot ..], stopping before
// the list's last slot; returns the slot after the last one written.
size_t SearchDirectory(const IndexLines& lines, std::vector<std::string>& list, size_t slot) {
  for (const std::string& name :
       index::IndexFilesIn(lines.files, lines.directory, index::IndexFilePattern)) {
    // Tested before the key is read, so a full list costs no more file reads. With 15 slots and a
    // start at list[5], the last one written is list[13].
    if (slot + 1 >= list.size()) break;
    if (index::KeyUsesTableFields(lines.table, KeyOf(lines, name), lines.longNames))
      list[slot++] = index::PaddedIndexLine(name);
  }
  return slot;
}

// What ReadIndexHeader and ShowIndexHeader share: the header read, its failure shown.
std::optional<index::IndexFileRead> ReadHeaderShowingFailure(ui::Ui& ui,
                                                             const platform::Files& files,
                                                             const std::string& name) {
  ui.screen().StatusLine(25, name);
  const index::IndexFileRead read = index::ReadIndexFile(files, name);
  switch (read.error) {
    case index::IndexReadError::None:
      break;
    // A file of no known kind gives nothing, and no message either.
    case index::IndexReadError::NoKind:
      return std::nullopt;
    case index::IndexReadError::OpenFailed:
      ui::MessageBox(ui, "Open Error On: " + name, 2);
      return std::nullopt;
    case index::IndexReadError::ReadFailed:
      ui::MessageBox(ui, "Read Error On : " + name, 2);
      return std::nullopt;
    // Unlike the other failures this one goes on: the message is shown, and what was read of the
    // header is still returned and used.
    case index::IndexReadError::TagDirectoryDamaged:
      ui::MessageBox(ui, TagDirectoryErrorText + name, 2);
      break;
  }
  return read;
}

// The viewer's box: the header's lines, then the lines moreLines gives.
void PresentHeader(ui::Ui& ui, const index::IndexFileRead& read, const std::string& name,
                   const std::function<std::vector<std::string>()>& moreLines) {
  std::vector<std::string> lines = ui::SplitItems(read.info.display);
  if (moreLines) {
    // The extra lines are made before the box opens. Making them may draw progress on row 25, so
    // the name is put back there afterwards.
    for (std::string& line : moreLines()) lines.push_back(std::move(line));
    ui.screen().StatusLine(25, name);
  }
  if (ui::MenuBox(ui, std::move(lines), name).chosen()) ui::MessageBox(ui, name, 2);
}

}  // namespace

std::string ReadIndexHeader(ui::Ui& ui, const platform::Files& files, const std::string& name,
                            bool show) {
  const std::optional<index::IndexFileRead> read = ReadHeaderShowingFailure(ui, files, name);
  if (!read) return "";
  if (show) PresentHeader(ui, *read, name, {});
  return read->info.key;
}

void ShowIndexHeader(ui::Ui& ui, const platform::Files& files, const std::string& name,
                     const std::function<std::vector<std::string>()>& moreLines) {
  if (const std::optional<index::IndexFileRead> read = ReadHeaderShowingFailure(ui, files, name))
    PresentHeader(ui, *read, name, moreLines);
}

void FindMatchingIndexes(const IndexLines& lines, std::vector<std::string>& list, int fieldCount,
                         bool askWhenNone) {
  // With 4 fields, list[0] to list[3] hold the fields, list[4] the "Matching Index:" line, and the
  // ten index slots are list[5] to list[14]. The list is lengthened to 15 if need be and not
  // shortened.
  const size_t firstSlot = static_cast<size_t>(fieldCount) + 1;
  const size_t listSize = firstSlot + static_cast<size_t>(IndexSlots);
  if (list.size() < listSize) list.resize(listSize);

  size_t slot = firstSlot;
  for (const std::string& name :
       index::CandidateIndexFiles(lines.files, lines.directory, lines.tableName)) {
    const std::string key = KeyOf(lines, name);
    if (!index::KeyUsesTableFields(lines.table, key, lines.longNames)) continue;
    // The marking comes first in the condition on purpose: it has to run even when no slot is
    // free, so the key fields of a file that no longer fits are marked too.
    if (index::MarkKeyFields(lines.table, key, lines.longNames) && slot < list.size())
      list[slot++] = ">" + name;
  }
  if (slot > firstSlot || !askWhenNone) return;

  switch (ui::MenuBox(lines.ui, "Search,Specify,None", "No Matching Index").index) {
    case 1:
      SearchDirectory(lines, list, firstSlot);
      break;
    case 2: {
      const ui::InputAnswer answer =
          ui::InputBox(lines.ui, "Index?", std::string(IndexNameWidth, ' '), 11, 35,
                       {.page = platform::NameCodePage});
      if (answer.escaped()) break;
      const std::string name = platform::TrimRight(answer.text);
      // A typed file needs only to exist in the directory: its key is not compared with the table
      // and no fields are marked. An empty answer is left out, as it would leave just the
      // directory prefix to test.
      if (!name.empty() && lines.files.Exists(lines.directory + name)) list[firstSlot] = ">" + name;
      break;
    }
    default:
      break;
  }
}

void IndexSearch(const IndexLines& lines, std::vector<std::string>& list, int line) {
  ui::MessageBox(lines.ui, "Index Search", 1);
  if (line < 1) return;
  SearchDirectory(lines, list, static_cast<size_t>(line - 1));
}

}  // namespace tabulon::structure
