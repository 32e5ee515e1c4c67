#include "check/index_check.h"

#include <algorithm>
#include <string>

#include "check/finding_text.h"
#include "index/index_header.h"
#include "index/matching_index.h"
#include "platform/text.h"

namespace tabulon::check {

void CheckIndexFiles(const platform::Files& files, const dbf::Table& table,
                     std::vector<Finding>& findings) {
  const std::string directory = DirectoryOf(table.path);
  const std::string tableName = NameOf(table.path);
  const std::string tableBase = platform::Upper(platform::BaseName(tableName));
  std::vector<std::string> otherTables;  // base names, in capitals; read when first needed
  bool listed = false;
  for (const std::string& name : index::CandidateIndexFiles(files, directory, tableName)) {
    // An index named after another table of the directory is that table's, not this one's.
    const std::string base = platform::Upper(platform::BaseName(name));
    if (base != tableBase) {
      if (!listed) {
        listed = true;
        for (const std::string& other : index::IndexFilesIn(files, directory, "*.DBF")) {
          if (other != tableName) otherTables.push_back(platform::Upper(platform::BaseName(other)));
        }
      }
      if (std::find(otherTables.begin(), otherTables.end(), base) != otherTables.end()) continue;
    }
    const index::IndexFileRead read = index::ReadIndexFile(files, directory + name);
    switch (read.error) {
      case index::IndexReadError::None:
        break;
      case index::IndexReadError::NoKind:
        continue;
      case index::IndexReadError::OpenFailed:
      case index::IndexReadError::ReadFailed:
        AddFinding(findings, Code("index-unreadable"),
                   "index " + name + ": its header cannot be read");
        continue;
      case index::IndexReadError::TagDirectoryDamaged:
        AddFinding(findings, Code("index-damaged"),
                   "index " + name + ": its tag directory is damaged (" +
                       Plural(static_cast<int64_t>(read.info.tags.size()), "tag", "tags") +
                       " read before the damage)");
        continue;
    }
    // The key in capitals, as the Structure screen's matching compares it.
    const std::string key = platform::Upper(read.info.key);
    if (!index::KeyUsesTableFields(table, key))
      AddFinding(findings, Code("index-key-foreign"),
                 "index " + name + ": key " + (key.empty() ? "(none)" : key) +
                     " names a field the table does not have");
  }
}

}  // namespace tabulon::check
