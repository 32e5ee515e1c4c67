#pragma once

#include <string>
#include <string_view>

#include "check/table_check.h"

namespace tabulon::check {

// A path in a line of text: bytes below 0x20, 0x7F and "\" as \xNN, so that one finding
// stays one line whatever bytes a file name holds.
std::string ShownPath(std::string_view path);

// The lines of one table: "PATH: LEVEL CODE: text" per finding, "PATH: clean" when there
// is none, "PATH: unreadable: reason" for a file not read through.
std::string TextLines(const TableReport& report);

// The table as one JSON object on one line: path, version byte and its meaning, lengths,
// count, file size, fields, findings, the count fix and the tail fix when there are any.
std::string JsonLine(const TableReport& report, std::string_view fixJson = {},
                     std::string_view tailFixJson = {});

// A JSON string literal: UTF-8 passes, other bytes and control characters as \u00NN.
std::string JsonString(std::string_view text);

struct Summary {
  int checked = 0;
  int clean = 0;
  int withWarnings = 0;  // warnings, no errors
  int withErrors = 0;
  int unreadable = 0;

  void Count(const TableReport& report);
  // "N tables checked: A clean, B with warnings, C with errors, D unreadable"
  std::string Line() const;
};

}  // namespace tabulon::check
