#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dbf/table.h"
#include "platform/files.h"
#include "ui/ui.h"

namespace tabulon::structure {

inline constexpr const char* TagDirectoryErrorText = "Tag Directory Error On: ";
// The Structure screen lists at most this many index files after "Matching Index:".
inline constexpr int IndexSlots = 10;

// Reads the header of the index file `name` (directory prefix + file name), writes the
// name on row 25, shows what went wrong for two seconds, and returns its key text; empty
// when the file is of no kind, cannot be opened or read, or has no usable key. When show
// is true the header is presented.
std::string ReadIndexHeader(ui::Ui& ui, const platform::Files& files, const std::string& name,
                            bool show);

// The index header viewer: the header's lines in a menu box titled with the name, and
// after them the lines moreLines gives once the header has been read.
void ShowIndexHeader(ui::Ui& ui, const platform::Files& files, const std::string& name,
                     const std::function<std::vector<std::string>()>& moreLines = {});

inline const std::vector<std::string> NoLongNames;

// What the index lines of the Structure screen are found for.
struct IndexLines {
  ui::Ui& ui;
  const platform::Files& files;
  dbf::Table& table;             // loaded; its key fields are marked
  const std::string& directory;  // empty, or ending in "/"
  const std::string& tableName;  // the table's file name, without directory
  // The long names of the table's fields, from its database container; empty for none.
  const std::vector<std::string>& longNames = NoLongNames;
};

// The matching index search of the Structure screen's load. The list holds slots 1 ..
// fieldCount + 11 at list[0 ..]; slot fieldCount + 1 already says "Matching Index:".
// Fills the index lines from slot fieldCount + 2 with the index files named like the
// table whose keys use its fields, and marks those fields; with none found, and when
// askWhenNone, offers "Search,Specify,None".
void FindMatchingIndexes(const IndexLines& lines, std::vector<std::string>& list, int fieldCount,
                         bool askWhenNone);

// Ins on index line `line` (slot number from 1): every index file of the directory whose
// key uses the table's fields, written from that slot on, up to the list's last slot.
void IndexSearch(const IndexLines& lines, std::vector<std::string>& list, int line);

}  // namespace tabulon::structure
