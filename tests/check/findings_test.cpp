// The finding codes: one table in the code, the same codes in the manual page.
#include "check/findings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "check/report.h"
#include "check/table_check.h"
#include "platform/files.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"

namespace tabulon::check {
namespace {

// The words of a roff request's arguments: blank-separated, or in double quotes.
std::vector<std::string> RoffArguments(const std::string& arguments) {
  std::vector<std::string> words;
  for (size_t i = 0; i < arguments.size();) {
    if (arguments[i] == ' ') {
      ++i;
    } else if (arguments[i] == '"') {
      const size_t end = arguments.find('"', i + 1);
      words.push_back(arguments.substr(i + 1, end - i - 1));
      i = end == std::string::npos ? arguments.size() : end + 1;
    } else {
      const size_t end = std::min(arguments.find(' ', i), arguments.size());
      words.push_back(arguments.substr(i, end - i));
      i = end;
    }
  }
  return words;
}

// Shaped like a finding code: lower-case words and digits joined by "-", two words at least.
bool CodeShaped(const std::string& word) {
  if (word.find('-') == std::string::npos || word.front() == '-' || word.back() == '-' ||
      word.find("--") != std::string::npos || !(word.front() >= 'a' && word.front() <= 'z'))
    return false;
  return std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// Every code the CHECKS section of the page sets in bold, with the level it is listed
// under ("Errors:", "Warnings:", "Infos"), in the order of the page.
std::vector<std::pair<std::string, std::string>> ManualCodes(const std::string& page) {
  std::vector<std::pair<std::string, std::string>> codes;
  std::istringstream lines(page);
  bool inChecks = false;
  std::string level;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(".SH")) {
      inChecks = line == ".SH CHECKS";
      continue;
    }
    if (!inChecks) continue;
    if (!line.starts_with('.')) {
      if (line.find("Errors:") != std::string::npos) level = "error";
      if (line.starts_with("Warnings:")) level = "warning";
      if (line.starts_with("Infos")) level = "info";
      continue;
    }
    // .B sets every argument in bold, .BR every other one from the first
    const bool allBold = line.starts_with(".B ");
    if (!allBold && !line.starts_with(".BR ")) continue;
    const std::vector<std::string> words = RoffArguments(line.substr(line.find(' ') + 1));
    for (size_t i = 0; i < words.size(); i += allBold ? 1 : 2) {
      if (CodeShaped(words[i])) codes.emplace_back(words[i], level);
    }
  }
  return codes;
}

TEST(FindingCodes, ManualPageListsExactlyTheTableCodesUnderTheirLevels) {
  std::map<std::string, std::string> table;
  for (const FindingCode& row : FindingCodes) {
    EXPECT_TRUE(table.emplace(std::string(row.code), LevelName(row.level)).second)
        << "twice in the table: " << row.code;
    EXPECT_FALSE(row.line.empty()) << row.code;
    EXPECT_LE(static_cast<int>(row.milder), static_cast<int>(row.level)) << row.code;
  }
  const std::string page =
      testing::ReadFileBytes(std::string(TABULON_SOURCE_DIR) + "/man/tabulon-check.1");
  ASSERT_FALSE(page.empty());
  std::map<std::string, std::string> manual;
  for (const auto& [code, level] : ManualCodes(page)) {
    EXPECT_TRUE(manual.emplace(code, level).second) << "twice in the manual page: " << code;
  }
  EXPECT_EQ(manual, table);
}

// The two codes with a milder case, each case in a table of its own.
TEST(FindingCodes, TwoLevelCodesTakeTheLevelOfTheirCase) {
  testing::TableBuilder items;
  items.AddField("ITEM", 'C', 6).AddRecord({"A"}).EndMarker();
  const int headerLength = items.headerLength();
  // bytes 8-9: the header length, little-endian
  std::string shortHeader = items.Bytes();
  shortHeader[8] = static_cast<char>(headerLength - 1);
  const auto memo = [](const std::string& notes) {
    testing::TableBuilder table;
    table.Version(0x83).AddField("NAME", 'C', 4).AddField("NOTES", 'M', 10);
    return table.AddRecord({"A", notes}).EndMarker().Bytes();
  };
  struct Case {
    const char* what;
    std::string table;
    std::string code;
    Level level;
  } cases[] = {
      {"header length one short of the terminator", shortHeader, "header-length-mismatch",
       Level::Error},
      {"bytes between header and records",
       testing::TableBuilder(items).HeaderLength(headerLength + 2).Bytes(),
       "header-length-mismatch", Level::Warning},
      {"a memo block named, no memo file", memo("         1"), "memo-file-missing", Level::Error},
      {"no memo block named, no memo file", memo(""), "memo-file-missing", Level::Warning},
  };
  testing::TempDir dir("findings");
  const platform::Files files;
  for (const Case& c : cases) {
    dir.Write("T.DBF", c.table);
    const TableReport report = CheckTable(files, dir / "T.DBF");
    const auto found = std::find_if(report.findings.begin(), report.findings.end(),
                                    [&](const Finding& finding) { return finding.code == c.code; });
    ASSERT_NE(found, report.findings.end()) << c.what << "\n" << TextLines(report);
    EXPECT_EQ(found->level, c.level) << c.what << "\n" << TextLines(report);
  }
}

}  // namespace
}  // namespace tabulon::check
