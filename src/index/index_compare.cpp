#include "index/index_compare.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_set>

#include "index/key_expression.h"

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
                             const CompareProgress& progress) {
  IndexComparison result;
  const KeyFieldNames names{table, longNames};
  std::optional<KeyMaker> maker = KeyMaker::For(layout, names, result.reason);
  if (!maker) {
    result.verdict = IndexComparison::Verdict::NotChecked;
    return result;
  }
  layout.trailByte = maker->trailByte();
  const size_t keyLength = static_cast<size_t>(layout.keyLength);
  const size_t entrySize = 8 + keyLength;

  // The index's keys in index order: the order checked on the way, each kept with its
  // record number for the pass over the table.
  std::string entries;
  std::string previous, sortable;
  bool first = true;
  std::unordered_set<std::string> uniqueValues;
  const WalkResult walk = index.Walk(layout, [&](std::string_view key, int64_t record) {
    sortable.assign(key);
    maker->ToSortable(sortable);
    if (!first) {
      const int order = std::memcmp(previous.data(), sortable.data(), keyLength);
      if (order > 0) result.order.Add(record);
    }
    first = false;
    previous.swap(sortable);
    if (layout.unique) uniqueValues.insert(previous);
    PutRecord(entries, record);
    entries.append(key);
    return true;
  });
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
      result.verdict = IndexComparison::Verdict::Unreadable;
      result.fileOffset = walk.fileOffset;
      result.reason = "the index could not be read at offset " + std::to_string(walk.fileOffset);
      return result;
  }

  // By record number, the keys of one record together.
  const size_t count = entries.size() / entrySize;
  std::vector<uint32_t> byRecord(count);
  for (size_t i = 0; i < count; ++i) byRecord[i] = static_cast<uint32_t>(i);
  std::stable_sort(byRecord.begin(), byRecord.end(), [&](uint32_t a, uint32_t b) {
    return std::memcmp(entries.data() + a * entrySize, entries.data() + b * entrySize, 8) < 0;
  });

  const int64_t headerLength = table.header.headerLength();
  const int64_t recordLength = table.header.recordLength();
  const int64_t fileLength = table.handle.Length();
  const int64_t inFile = fileLength < headerLength ? 0 : (fileLength - headerLength) / recordLength;
  const int64_t records = std::min<int64_t>(table.header.recordCount(), inFile);
  const int64_t perBlock = std::max<int64_t>(1, BlockBytes / recordLength);
  std::string block;
  std::string expected;
  size_t next = 0;  // in byRecord
  for (int64_t firstRecord = 1; firstRecord <= records; firstRecord += perBlock) {
    const int64_t inBlock = std::min(perBlock, records - firstRecord + 1);
    block.resize(static_cast<size_t>(inBlock * recordLength));
    const int64_t want = static_cast<int64_t>(block.size());
    if (table.handle.ReadAt(headerLength + (firstRecord - 1) * recordLength, block.data(), want) !=
        want) {
      result.verdict = IndexComparison::Verdict::Unreadable;
      result.reason = "the table could not be read at record " + std::to_string(firstRecord);
      return result;
    }
    for (int64_t k = 0; k < inBlock; ++k) {
      const int64_t record = firstRecord + k;
      maker->Make(std::string_view(block).substr(static_cast<size_t>(k * recordLength),
                                                 static_cast<size_t>(recordLength)),
                  expected);
      while (next < count && GetRecord(entries.data() + byRecord[next] * entrySize) < record) {
        result.extra.Add(GetRecord(entries.data() + byRecord[next] * entrySize));
        ++next;
      }
      bool found = false;
      for (; next < count && GetRecord(entries.data() + byRecord[next] * entrySize) == record;
           ++next) {
        if (found) {
          result.extra.Add(record);
          continue;
        }
        found = true;
        if (std::memcmp(entries.data() + byRecord[next] * entrySize + 8, expected.data(),
                        keyLength) != 0)
          result.different.Add(record);
      }
      if (!found) {
        // a unique index keeps one record of each value: another record may hold it
        bool held = false;
        if (layout.unique) {
          std::string value = expected;
          maker->ToSortable(value);
          held = uniqueValues.count(value) > 0;
        }
        if (!held) result.missing.Add(record);
      }
    }
    if (progress && !progress(firstRecord + inBlock - 1, records)) {
      result.verdict = IndexComparison::Verdict::Stopped;
      return result;
    }
  }
  for (; next < count; ++next) {
    const int64_t record = GetRecord(entries.data() + byRecord[next] * entrySize);
    result.extra.Add(record);
    result.pastCount.Add(record);
  }
  if (result.missing.count || result.extra.count || result.different.count || result.order.count)
    result.verdict = IndexComparison::Verdict::OutOfStep;
  return result;
}

std::string ComparisonLine(const IndexComparison& comparison) {
  using Verdict = IndexComparison::Verdict;
  switch (comparison.verdict) {
    case Verdict::InStep:
      return "Keys: " + std::to_string(comparison.keys) + " In Step With The Table";
    case Verdict::OutOfStep: {
      std::string line = "Out Of Step: " + std::to_string(comparison.missing.count) +
                         " Missing / " + std::to_string(comparison.extra.count) + " Extra / " +
                         std::to_string(comparison.different.count) + " Different";
      if (comparison.order.count)
        line += " / " + std::to_string(comparison.order.count) + " Out Of Order";
      return line;
    }
    case Verdict::Corrupt:
      return "Damaged At Offset " + std::to_string(comparison.fileOffset);
    case Verdict::NotChecked:
    case Verdict::Unreadable:
    case Verdict::Stopped: {
      std::string reason = comparison.verdict == Verdict::Stopped ? "stopped" : comparison.reason;
      std::replace(reason.begin(), reason.end(), ',', ' ');
      return "Not Checked: " + reason;
    }
  }
  return "";
}

}  // namespace tabulon::index
