/*
 * Turns the state of the index files beside a table into findings, and rebuilds those files on
 * request. The check goes through stages for each file: read the header, match its keys to the
 * table's fields, read the layouts, then compare the matching indexes with the records. A file
 * that fails a stage is left there and the loop goes on with the next. Rebuilding finds and
 * matches files in the same way, but answers with lines of text and a failure flag.
 */
#include "check/index_check.h"

#include <algorithm>
#include <string>

#include "check/finding_text.h"
#include "dbf/database_container.h"
#include "dbf/format.h"
#include "index/index_compare.h"
#include "index/index_header.h"
#include "index/index_keys.h"
#include "index/index_rebuild.h"
#include "index/matching_index.h"
#include "platform/text.h"

namespace tabulon::check {

namespace {

// The tally may count more records than it lists: with 12 counted and 10 kept, the ten numbers are
// followed by ", ...".
std::string RecordsText(const index::RecordTally& tally) {
  std::string text;
  for (int64_t record : tally.records) text += (text.empty() ? "" : ", ") + std::to_string(record);
  if (tally.count > static_cast<int64_t>(tally.records.size())) text += ", ...";
  return text;
}

// What the comparison of one index (or tag) with the table found.
void ReportComparison(const std::string& what, const index::IndexComparison& comparison,
                      std::vector<Finding>& findings) {
  using Verdict = index::IndexComparison::Verdict;
  switch (comparison.verdict) {
    // Neither verdict yields a finding, so a stopped comparison leaves the same silence as an
    // index in step.
    case Verdict::InStep:
    case Verdict::Stopped:
      return;
    case Verdict::NotChecked:
      AddFinding(findings, Code("index-not-checked"), what + ": not checked: " + comparison.reason);
      return;
    case Verdict::Unreadable:
      AddFinding(findings, Code("index-unreadable"), what + ": " + comparison.reason);
      return;
    case Verdict::Corrupt:
      AddFinding(findings, Code("index-corrupt"),
                 what + ": the page at offset " + std::to_string(comparison.fileOffset) +
                     " cannot be trusted: " + comparison.reason,
                 {}, {comparison.fileOffset});
      return;
    case Verdict::OutOfStep:
      break;
  }
  // Wrong order is reported apart from missing, extra or different keys, so one index can yield
  // both findings.
  if (comparison.order.count > 0) {
    AddFinding(findings, Code("index-order"),
               what + ": " + Plural(comparison.order.count, "key comes", "keys come") +
                   " before the key ahead of it, at records " + RecordsText(comparison.order),
               comparison.order.records);
  }
  // An index that is merely out of order ends here, without a finding that it is stale.
  if (comparison.missing.count + comparison.extra.count + comparison.different.count == 0) return;
  std::string text = what + ": out of step with the table: " +
                     Plural(comparison.missing.count, "record has", "records have") + " no key, " +
                     Plural(comparison.extra.count, "key is", "keys are") + " extra, " +
                     Plural(comparison.different.count, "key differs", "keys differ") +
                     " from its record's";
  std::vector<int64_t> records;
  // The loop runs over pointers, so that the label can be chosen by which tally it is. Empty
  // tallies are left out of the text.
  for (const auto* tally : {&comparison.missing, &comparison.different, &comparison.extra}) {
    if (tally->count == 0) continue;
    const char* label = tally == &comparison.missing     ? "missing"
                        : tally == &comparison.different ? "different"
                                                         : "extra";
    text += std::string("; ") + label + ": " + RecordsText(*tally);
    records.insert(records.end(), tally->records.begin(), tally->records.end());
  }
  if (comparison.pastCount.count > 0)
    text += " (" + Plural(comparison.pastCount.count, "key names a record", "keys name records") +
            " past the record count)";
  // One record can stand in several tallies, so the numbers are sorted before unique, which
  // removes only neighbours: missing 3 and 7 with different 3 gives 3, 7. The cut comes last, so
  // that it keeps the lowest numbers.
  std::sort(records.begin(), records.end());
  records.erase(std::unique(records.begin(), records.end()), records.end());
  if (records.size() > FirstRecords) records.resize(FirstRecords);
  AddFinding(findings, Code("index-stale"), text, records);
}

}  // namespace

void CheckIndexFiles(const platform::Files& files, dbf::Table& table,
                     std::vector<Finding>& findings) {
  // Read once for the table and used for every index file below, both to match keys and to compare
  // them.
  const std::vector<std::string> longNames = dbf::ContainerFieldNames(files, table.handle, table);
  const std::string directory = DirectoryOf(table.path);
  for (const std::string& name : index::OwnIndexFiles(files, directory, NameOf(table.path))) {
    const index::IndexFileRead read = index::ReadIndexFile(files, directory + name);
    switch (read.error) {
      case index::IndexReadError::None:
        break;
      // Passed over without a finding. This continue, like the others in the switch, goes on with
      // the next file of the loop.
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
    // Each key of the header (each tag's, of a compound index) matched alone, in
    // capitals, as the Structure screen's matching compares it.
    std::vector<std::string> keys;
    // A compound index gives one key for each tag, in the order of its tags; another index gives
    // exactly one, which may be empty and is then shown as "(none)".
    if (index::KindOf(name) == index::IndexKind::Cdx) {
      for (const index::CdxTag& tag : read.info.tags) keys.push_back(tag.expression);
    } else {
      keys.push_back(read.info.key);
    }
    // Holds one entry for each key, in the same order, because the position is used again to pick
    // the layouts to compare.
    std::vector<bool> matching;
    for (const std::string& expression : keys) {
      const std::string key = platform::Upper(expression);
      matching.push_back(index::KeyOfTable(table, key, longNames));
      if (!matching.back())
        AddFinding(findings, Code("index-key-foreign"),
                   "index " + name + ": key " + (key.empty() ? "(none)" : key) +
                       " names a field the table does not have");
    }
    // With no matching key, and also with no tags at all, there is nothing to compare, so the file
    // is not opened again.
    if (std::find(matching.begin(), matching.end(), true) == matching.end()) continue;

    std::optional<index::IndexFile> file = index::IndexFile::Open(files, directory + name);
    if (!file) {
      AddFinding(findings, Code("index-unreadable"), "index " + name + ": it cannot be opened");
      continue;
    }
    const index::IndexLayouts layouts = file->Layouts(index::KindOf(name));
    if (layouts.error == index::LayoutError::ReadFailed) {
      AddFinding(findings, Code("index-unreadable"),
                 "index " + name + ": its header cannot be read");
      continue;
    }
    // Damage found here concerns the file as a whole, so none of its tags is compared.
    if (layouts.error == index::LayoutError::Damaged) {
      AddFinding(findings, Code("index-corrupt"), "index " + name + ": " + layouts.reason, {},
                 {layouts.fileOffset});
      continue;
    }
    // Layout i belongs to key i. The loop stops at the shorter of the two lists, and tags whose
    // key is foreign are skipped, as they have their finding already.
    for (size_t i = 0; i < layouts.layouts.size() && i < matching.size(); ++i) {
      if (!matching[i]) continue;
      const index::KeyLayout& layout = layouts.layouts[i];
      const std::string what =
          "index " + name + (layout.tagName.empty() ? "" : " tag " + layout.tagName);
      ReportComparison(what, index::CompareIndex(*file, layout, table, longNames), findings);
    }
  }
}

// The flag failed is only ever raised here, never cleared, so the caller sets it to false first
// and can pass the same one for several tables. The text has one line for each index file tried,
// and is empty when none was.
std::string ReindexTable(const platform::Files& files, const std::string& tablePath, bool apply,
                         bool& failed) {
  dbf::Table table;
  table.path = tablePath;
  std::optional<platform::File> handle = files.Open(tablePath, platform::OpenMode::Read);
  // The handle is still a local here, and is moved into the table only after its head has been
  // read.
  if (!handle || dbf::ReadTableHead(*handle, table) != dbf::HeadResult::Ok) {
    failed = true;
    return tablePath + ": reindex: the table cannot be read\n";
  }
  table.handle = std::move(*handle);
  const std::vector<std::string> longNames = dbf::ContainerFieldNames(files, table.handle, table);
  const std::string directory = DirectoryOf(tablePath);
  std::string out;
  for (const std::string& name : index::OwnIndexFiles(files, directory, NameOf(tablePath))) {
    const index::IndexFileRead read = index::ReadIndexFile(files, directory + name);
    // Files that cannot be read or whose key does not fit the table are skipped without a line and
    // without raising failed.
    if (read.error != index::IndexReadError::None ||
        !index::KeyOfTable(table, platform::Upper(read.info.key), longNames))
      continue;
    const index::RebuildResult result =
        index::RebuildIndex(files, directory + name, table, longNames, apply);
    using Outcome = index::RebuildResult::Outcome;
    // A planned rebuild counts as done just like a written one. One that did not succeed raises
    // failed, but the remaining files are still tried.
    const bool done = result.outcome == Outcome::Written || result.outcome == Outcome::Planned;
    failed = failed || !done;
    out += tablePath + ": reindex " + name + ": " + (done ? "" : "not rebuilt: ") + result.message +
           "\n";
  }
  return out;
}

}  // namespace tabulon::check
