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
// While the keys are read, the progress is told every this many keys.
constexpr int64_t ProgressKeys = 4096;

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

uint64_t Mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9u;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBu;
  return x ^ (x >> 31);
}

// A fingerprint of a collection of (record, key) pairs that does not depend on their
// order: their count and the sums of two independent 64-bit hashes of each pair. Equal
// fingerprints of the index's pairs and the table's say they hold the same pairs (two
// different collections agree by chance once in about 2^128).
struct PairSums {
  uint64_t first = 0, second = 0;
  int64_t count = 0;
  void Add(int64_t record, std::string_view key) {
    uint64_t a = Mix(static_cast<uint64_t>(record) ^ 0x9E3779B97F4A7C15u);
    uint64_t b = Mix(static_cast<uint64_t>(record) + 0xC2B2AE3D27D4EB4Fu);
    for (size_t i = 0; i < key.size(); i += 8) {
      uint64_t word = 0;
      std::memcpy(&word, key.data() + i, std::min<size_t>(8, key.size() - i));
      a = Mix(a ^ word);
      b = Mix(b + word * 0xFF51AFD7ED558CCDu);
    }
    first += a;
    second += b;
    ++count;
  }
  bool operator==(const PairSums&) const = default;
};

// Gives each record of the table with its number, block by block; false when the table
// could not be read or the progress callback stopped it, with the result saying so.
template <typename Take>
bool ForEachRecord(dbf::Table& table, const CompareProgress& progress, IndexComparison& result,
                   Take&& take) {
  const int64_t headerLength = table.header.headerLength();
  const int64_t recordLength = table.header.recordLength();
  const int64_t fileLength = table.handle.Length();
  const int64_t inFile = fileLength < headerLength ? 0 : (fileLength - headerLength) / recordLength;
  const int64_t records = std::min<int64_t>(table.header.recordCount(), inFile);
  const int64_t perBlock = std::max<int64_t>(1, BlockBytes / recordLength);
  std::string block;
  for (int64_t firstRecord = 1; firstRecord <= records; firstRecord += perBlock) {
    const int64_t inBlock = std::min(perBlock, records - firstRecord + 1);
    block.resize(static_cast<size_t>(inBlock * recordLength));
    const int64_t want = static_cast<int64_t>(block.size());
    if (table.handle.ReadAt(headerLength + (firstRecord - 1) * recordLength, block.data(), want) !=
        want) {
      result.verdict = IndexComparison::Verdict::Unreadable;
      result.reason = "the table could not be read at record " + std::to_string(firstRecord);
      return false;
    }
    for (int64_t k = 0; k < inBlock; ++k) {
      if (!take(firstRecord + k,
                std::string_view(block).substr(static_cast<size_t>(k * recordLength),
                                               static_cast<size_t>(recordLength))))
        return false;
    }
    if (progress && !progress(firstRecord + inBlock - 1, records)) {
      result.verdict = IndexComparison::Verdict::Stopped;
      return false;
    }
  }
  return true;
}

// The walk's end as the comparison's verdict; false when the keys cannot be compared.
// The keys of a large index take a while to read: the progress is asked whether to go on
// every few thousand of them, none of the table's records done yet.
class KeyProgress {
 public:
  KeyProgress(const CompareProgress& progress, const dbf::Table& table)
      : progress_(progress), records_(table.header.recordCount()) {}
  // False once the progress asked to stop: the walk ends there.
  bool Next() {
    if (!progress_ || ++keys_ % ProgressKeys != 0) return true;
    stopped_ = !progress_(0, records_);
    return !stopped_;
  }
  // True when it stopped the walk; the result says so.
  bool Stopped(IndexComparison& result) const {
    if (stopped_) result.verdict = IndexComparison::Verdict::Stopped;
    return stopped_;
  }

 private:
  const CompareProgress& progress_;
  int64_t records_ = 0;
  int64_t keys_ = 0;
  bool stopped_ = false;
};

bool WalkCompared(const WalkResult& walk, IndexComparison& result) {
  result.keys = walk.keys;
  switch (walk.status) {
    case WalkStatus::Whole:
    case WalkStatus::Stopped:
      return true;
    case WalkStatus::Damaged:
      result.verdict = IndexComparison::Verdict::Corrupt;
      result.fileOffset = walk.fileOffset;
      result.reason = walk.reason;
      return false;
    case WalkStatus::ReadFailed:
      result.verdict = IndexComparison::Verdict::Unreadable;
      result.fileOffset = walk.fileOffset;
      result.reason = "the index could not be read at offset " + std::to_string(walk.fileOffset);
      return false;
  }
  return false;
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
  // Most indexes are in step: the fingerprints of the index's pairs and of the table's,
  // one read of each in constant memory, say so. Only when they differ are the keys
  // sorted by record to tell which records differ. A unique index leaves out the later
  // records of a value, which only the sort tells.
  if (!layout.unique) {
    PairSums inIndex, inTable;
    std::string previous, sortable;
    KeyProgress reading(progress, table);
    const WalkResult walk = index.Walk(layout, [&](std::string_view key, int64_t record) {
      if (!reading.Next()) return false;
      sortable.assign(key);
      maker->ToSortable(sortable);
      if (inIndex.count > 0 && std::memcmp(previous.data(), sortable.data(), keyLength) > 0)
        result.order.Add(record);
      previous.swap(sortable);
      inIndex.Add(record, key);
      return true;
    });
    if (reading.Stopped(result) || !WalkCompared(walk, result)) return result;
    std::string expected;
    if (!ForEachRecord(table, progress, result, [&](int64_t record, std::string_view bytes) {
          maker->Make(bytes, expected);
          inTable.Add(record, expected);
          return true;
        }))
      return result;
    if (inIndex == inTable) {
      if (result.order.count) result.verdict = IndexComparison::Verdict::OutOfStep;
      return result;
    }
    result.order = {};
  }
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
  KeyProgress sorting(progress, table);
  const WalkResult walk = index.Walk(layout, [&](std::string_view key, int64_t record) {
    if (!sorting.Next()) return false;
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
  if (sorting.Stopped(result)) return result;
  if (!added) return unreadable(byRecord.error().empty() ? values->error() : byRecord.error());
  if (!WalkCompared(walk, result)) return result;
  if (!byRecord.Finish()) return unreadable(byRecord.error());

  // Records without their key in a unique index, by value, to be looked up among the
  // index's values once the table is read.
  std::optional<KeySorter> unmatched;
  if (layout.unique) unmatched.emplace(index.files(), index.path(), keyLength + 8, memory);
  std::string expected;
  std::string_view next;  // in byRecord
  bool more = byRecord.Next(next);
  std::string failure;
  const bool read =
      ForEachRecord(table, progress, result, [&](int64_t record, std::string_view bytes) {
        maker->Make(bytes, expected);
        for (; more && GetRecord(next.data()) < record; more = byRecord.Next(next))
          result.extra.Add(GetRecord(next.data()));
        // of a record's keys one equal to its own is taken for it, the others are extra;
        // without one, the key is different
        int64_t keys = 0;
        bool same = false;
        for (; more && GetRecord(next.data()) == record; more = byRecord.Next(next), ++keys)
          same = same || std::memcmp(next.data() + 8, expected.data(), keyLength) == 0;
        if (keys > 0 && !same) result.different.Add(record);
        for (int64_t k = 1; k < keys; ++k) result.extra.Add(record);
        if (keys == 0) {
          if (unmatched) {
            // a unique index keeps one record of each value: another record may hold it
            maker->ToSortable(expected);
            PutRecord(expected, record);
            if (!unmatched->Add(expected)) {
              failure = unmatched->error();
              return false;
            }
          } else {
            result.missing.Add(record);
          }
        }
        return true;
      });
  if (!failure.empty()) return unreadable(failure);
  if (!read) return result;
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
