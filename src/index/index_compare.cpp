#include "index/index_compare.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "index/key_expression.h"
#include "index/key_sort.h"

namespace tabulon::index {

namespace {

constexpr size_t FirstRecords = 10;
constexpr int64_t BlockBytes = 1 << 20;

// An index entry as sorted for the comparison: the record number high byte first, so that
// byte order is record order, then the key.
void PutRecord(std::string& entry, int64_t record) {
  for (int i = 7; i >= 0; --i) entry.push_back(static_cast<char>((record >> (8 * i)) & 0xFF));
}

int64_t GetRecord(const char* entry) {
  int64_t record = 0;
  for (int i = 0; i < 8; ++i) record = record << 8 | static_cast<uint8_t>(entry[i]);
  return record;
}

}  // namespace

void RecordTally::Add(int64_t recordNumber) {
  if (count++ < static_cast<int64_t>(FirstRecords)) records.push_back(recordNumber);
}

IndexComparison CompareIndex(const IndexFile& index, KeyLayout layout, dbf::Table& table,
                             const std::vector<std::string>& longNames,
                             const CompareProgress& progress, size_t sortMemoryBytes) {
  IndexComparison result;
  const KeyFieldNames names{table, longNames};
  std::optional<KeyMaker> maker = KeyMaker::For(layout, names, result.reason);
  if (!maker) {
    result.verdict = IndexComparison::Verdict::NotChecked;
    return result;
  }
  layout.trailByte = maker->trailByte();
  const size_t keyLength = static_cast<size_t>(layout.keyLength);
  auto unreadable = [&](std::string reason) {
    result.verdict = IndexComparison::Verdict::Unreadable;
    result.reason = std::move(reason);
    return result;
  };
  // The index's keys in index order: the order checked on the way, each put with its
  // record number into a sort by record (the record number high byte first, so that byte
  // order is record order) for the pass over the table. A unique index's values are
  // sorted too, for the records whose value another record holds.
  const size_t memory = std::max<size_t>(sortMemoryBytes / 4, 1);
  KeySorter byRecord(index.files(), index.path(), 8 + keyLength,
                     layout.unique ? 2 * memory : 4 * memory);
  std::optional<KeySorter> values;
  if (layout.unique) values.emplace(index.files(), index.path(), keyLength, memory);
  std::string previous, sortable, entry;
  bool first = true, added = true;
  const WalkResult walk = index.Walk(layout, [&](std::string_view key, int64_t record) {
    sortable.assign(key);
    maker->ToSortable(sortable);
    if (!first && std::memcmp(previous.data(), sortable.data(), keyLength) > 0)
      result.order.Add(record);
    first = false;
    previous.swap(sortable);
    if (values) added = values->Add(previous);
    entry.clear();
    PutRecord(entry, record);
    entry.append(key);
    added = added && byRecord.Add(entry);
    return added;
  });
  if (!added) return unreadable(byRecord.error().empty() ? values->error() : byRecord.error());
  result.keys = walk.keys;
  switch (walk.status) {
    case WalkStatus::Whole:
    case WalkStatus::Stopped:
      break;
    case WalkStatus::Damaged:
      result.verdict = IndexComparison::Verdict::Corrupt;
      result.fileOffset = walk.fileOffset;
      result.reason = walk.reason;
      return result;
    case WalkStatus::ReadFailed:
      result.fileOffset = walk.fileOffset;
      return unreadable("the index could not be read at offset " + std::to_string(walk.fileOffset));
  }
  if (!byRecord.Finish()) return unreadable(byRecord.error());

  // Records without their key in a unique index, by value, to be looked up among the
  // index's values once the table is read.
  std::optional<KeySorter> unmatched;
  if (layout.unique) unmatched.emplace(index.files(), index.path(), keyLength + 8, memory);
  const int64_t headerLength = table.header.headerLength();
  const int64_t recordLength = table.header.recordLength();
  const int64_t fileLength = table.handle.Length();
  const int64_t inFile = fileLength < headerLength ? 0 : (fileLength - headerLength) / recordLength;
  const int64_t records = std::min<int64_t>(table.header.recordCount(), inFile);
  const int64_t perBlock = std::max<int64_t>(1, BlockBytes / recordLength);
  std::string block;
  std::string expected;
  std::string_view next;  // in byRecord
  bool more = byRecord.Next(next);
  for (int64_t firstRecord = 1; firstRecord <= records; firstRecord += perBlock) {
    const int64_t inBlock = std::min(perBlock, records - firstRecord + 1);
    block.resize(static_cast<size_t>(inBlock * recordLength));
    const int64_t want = static_cast<int64_t>(block.size());
    if (table.handle.ReadAt(headerLength + (firstRecord - 1) * recordLength, block.data(), want) !=
        want)
      return unreadable("the table could not be read at record " + std::to_string(firstRecord));
    for (int64_t k = 0; k < inBlock; ++k) {
      const int64_t record = firstRecord + k;
      maker->Make(std::string_view(block).substr(static_cast<size_t>(k * recordLength),
                                                 static_cast<size_t>(recordLength)),
                  expected);
      for (; more && GetRecord(next.data()) < record; more = byRecord.Next(next))
        result.extra.Add(GetRecord(next.data()));
      bool found = false;
      // of a record's keys the one equal to its own is taken first: the others are extra
      bool same = false;
      for (; more && GetRecord(next.data()) == record; more = byRecord.Next(next)) {
        if (std::memcmp(next.data() + 8, expected.data(), keyLength) == 0) {
          if (same) result.extra.Add(record);
          same = true;
        } else if (found) {
          result.extra.Add(record);
        }
        found = true;
      }
      if (found && !same) result.different.Add(record);
      if (!found) {
        if (unmatched) {
          // a unique index keeps one record of each value: another record may hold it
          maker->ToSortable(expected);
          PutRecord(expected, record);
          if (!unmatched->Add(expected)) return unreadable(unmatched->error());
        } else {
          result.missing.Add(record);
        }
      }
    }
    if (progress && !progress(firstRecord + inBlock - 1, records)) {
      result.verdict = IndexComparison::Verdict::Stopped;
      return result;
    }
  }
  if (!byRecord.error().empty()) return unreadable(byRecord.error());
  for (; more; more = byRecord.Next(next)) {
    const int64_t record = GetRecord(next.data());
    result.extra.Add(record);
    result.pastCount.Add(record);
  }
  if (!byRecord.error().empty()) return unreadable(byRecord.error());
  if (unmatched) {
    // both by value: a record is missing when no key of the index has its value; those
    // are then put in record order for the first ones named
    if (!unmatched->Finish() || !values->Finish(keyLength))
      return unreadable(unmatched->error().empty() ? values->error() : unmatched->error());
    KeySorter missing(index.files(), index.path(), 8, memory);
    std::string_view value;
    bool haveValue = values->Next(value);
    for (std::string_view candidate; unmatched->Next(candidate);) {
      while (haveValue && std::memcmp(value.data(), candidate.data(), keyLength) < 0)
        haveValue = values->Next(value);
      if (haveValue && std::memcmp(value.data(), candidate.data(), keyLength) == 0) continue;
      if (!missing.Add(candidate.substr(keyLength))) return unreadable(missing.error());
    }
    if (!unmatched->error().empty() || !values->error().empty() || !missing.Finish())
      return unreadable("a temporary file of the comparison could not be read");
    for (std::string_view record; missing.Next(record);)
      result.missing.Add(GetRecord(record.data()));
  }
  if (result.missing.count || result.extra.count || result.different.count || result.order.count)
    result.verdict = IndexComparison::Verdict::OutOfStep;
  return result;
}

std::string ComparisonLine(const IndexComparison& comparison) {
  using Verdict = IndexComparison::Verdict;
  switch (comparison.verdict) {
    case Verdict::InStep:
      return "Keys: " + std::to_string(comparison.keys) + ", In Step With The Table";
    case Verdict::OutOfStep: {
      std::string line = "Out Of Step: " + std::to_string(comparison.missing.count) +
                         " Missing / " + std::to_string(comparison.extra.count) + " Extra / " +
                         std::to_string(comparison.different.count) + " Different";
      if (comparison.order.count)
        line += " / " + std::to_string(comparison.order.count) + " Out Of Order";
      return line;
    }
    case Verdict::Corrupt: {
      std::string reason = comparison.reason;
      std::replace(reason.begin(), reason.end(), ',', ' ');
      return "Not Checked: " + reason + " (offset " + std::to_string(comparison.fileOffset) + ")";
    }
    case Verdict::NotChecked:
    case Verdict::Unreadable:
    case Verdict::Stopped: {
      std::string reason =
          comparison.verdict == Verdict::Stopped ? "stopped by Esc" : comparison.reason;
      std::replace(reason.begin(), reason.end(), ',', ' ');
      return "Not Checked: " + reason;
    }
  }
  return "";
}

}  // namespace tabulon::index
