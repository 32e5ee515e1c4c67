/*
 * Sorts fixed-size byte entries, in memory when they fit and through sorted temporary runs when
 * they do not. Add fills one buffer, and a full buffer is sorted and spilled as a run. Finish must
 * come after the last Add and before the first Next: it either orders the buffer, or spills what
 * is left, merges the runs down to one and starts a last Merge over it. Next reads from that Merge
 * if there is one, else walks the buffer in sorted order. A KeySorter step that fails returns
 * false and leaves the reason in error_.
 */
#include "index/key_sort.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <queue>

namespace tabulon::index {

namespace {

// Runs merged at once; more are merged in rounds, so few files are open at a time.
constexpr size_t MaxMergeWays = 64;
// Each run has its own buffer of about this size, so merging 64 runs holds some 64 MiB for reading
// and one more buffer for writing.
constexpr size_t RunBufferBytes = size_t{1} << 20;

// Packs 8 bytes high byte first, so that comparing two integers gives the same order as memcmp on
// the bytes: "AB" becomes 0x4142000000000000. Bytes past size count as 0 and are not read.
uint64_t Prefix(const char* entry, size_t size) {
  uint64_t value = 0;
  for (size_t i = 0; i < 8; ++i)
    value = value << 8 | (i < size ? static_cast<uint8_t>(entry[i]) : 0);
  return value;
}

}  // namespace

// A sorted run in a temporary file, written once from its start and read back once.
struct KeySorter::Run {
  const platform::Files* files = nullptr;
  platform::File file;
  int64_t bytes = 0;
  std::string buffer;  // being written, or read and not yet given
  size_t at = 0;       // in buffer, when reading
  int64_t readTo = 0;  // the file offset read up to

  ~Run() {
    if (files && file.IsOpen()) files->DiscardTemporary(file);
  }
  // Mostly only buffers, so a write error may show up several entries later; the writer must end
  // with Flush or the tail of the run is lost.
  bool Append(std::string_view entry) {
    buffer.append(entry);
    return buffer.size() < RunBufferBytes || Flush();
  }
  bool Flush() {
    const auto size = static_cast<int64_t>(buffer.size());
    // A short write is a failure too; bytes moves on only after a full write, so it stays the
    // length of the run.
    if (size > 0 && file.WriteAt(bytes, buffer.data(), size) != size) return false;
    bytes += size;
    buffer.clear();
    return true;
  }
  // The next entry, or an empty view at the end; false on a failed read.
  bool Next(size_t entrySize, std::string_view& entry) {
    if (at + entrySize > buffer.size()) {
      buffer.erase(0, at);
      at = 0;
      // Reads whole entries only, so none is split between two refills: with 12-byte entries 87381
      // * 12 = 1048572 bytes. An entry larger than the buffer size is read one at a time.
      const auto whole =
          static_cast<int64_t>(std::max<size_t>(1, RunBufferBytes / entrySize) * entrySize);
      const int64_t want = std::min(whole, bytes - readTo);
      if (want > 0) {
        const size_t had = buffer.size();
        buffer.resize(had + static_cast<size_t>(want));
        if (file.ReadAt(readTo, buffer.data() + had, want) != want) return false;
        readTo += want;
      }
    }
    if (at + entrySize > buffer.size()) {
      entry = {};
      return true;
    }
    entry = std::string_view(buffer).substr(at, entrySize);
    at += entrySize;
    return true;
  }
};

// The entries of several runs in order, the smallest first.
class KeySorter::Merge {
 public:
  // The heap's comparator keeps this object's address, so a Merge must not be moved once made;
  // KeySorter holds it by pointer.
  Merge(std::vector<std::unique_ptr<Run>> runs, size_t entrySize)
      : runs_(std::move(runs)), entrySize_(entrySize), heads_(runs_.size()), heap_(Later{this}) {}

  // The buffer, at and readTo served the writing or are unset, so each run is put back to its
  // start before its first entry goes into the heap.
  bool Start() {
    for (size_t i = 0; i < runs_.size(); ++i) {
      runs_[i]->buffer.clear();
      runs_[i]->at = 0;
      runs_[i]->readTo = 0;
      if (!Advance(i)) return false;
    }
    return true;
  }
  // false at the end or on a failed read (failed() tells).
  bool Next(std::string_view& entry) {
    // The entry given last is a view into its run's buffer, and advancing that run may refill the
    // buffer. Putting this off to the next call keeps the caller's view good until then.
    if (pending_ != SIZE_MAX) {
      if (!Advance(pending_)) return false;
      pending_ = SIZE_MAX;
    }
    if (heap_.empty()) return false;
    const size_t i = heap_.top();
    heap_.pop();
    entry = heads_[i];
    pending_ = i;  // its next entry is read when this one is no longer needed
    return true;
  }
  bool failed() const { return failed_; }

 private:
  struct Later {
    const Merge* merge;
    // priority_queue puts the greatest on top, so the order is turned about to bring up the
    // smallest entry. Among equal entries the lower run comes first.
    bool operator()(size_t a, size_t b) const {
      const int order =
          std::memcmp(merge->heads_[a].data(), merge->heads_[b].data(), merge->entrySize_);
      return order > 0 || (order == 0 && a > b);
    }
  };
  bool Advance(size_t i) {
    std::string_view entry;
    if (!runs_[i]->Next(entrySize_, entry)) {
      failed_ = true;
      return false;
    }
    // The head must be set before the push, since the heap compares through heads_. A run at its
    // end is not pushed and so drops out.
    heads_[i] = entry;
    if (!entry.empty()) heap_.push(i);
    return true;
  }

  std::vector<std::unique_ptr<Run>> runs_;
  size_t entrySize_;
  std::vector<std::string_view> heads_;
  std::priority_queue<size_t, std::vector<size_t>, Later> heap_;
  size_t pending_ = SIZE_MAX;
  bool failed_ = false;
};

// An entry costs its bytes plus its SortItem: 64 MiB with 24-byte entries and 16-byte items gives
// 67108864 / 40 = 1677721 entries. The limit is at least 1, so that a tiny budget still works, and
// at most UINT32_MAX, so that an entry's number fits SortItem::index.
KeySorter::KeySorter(const platform::Files& files, std::string besidePath, size_t entrySize,
                     size_t memoryBytes)
    : files_(&files),
      besidePath_(std::move(besidePath)),
      entrySize_(std::max<size_t>(entrySize, 1)),
      maxEntries_(
          std::clamp<size_t>(memoryBytes / (entrySize_ + sizeof(SortItem)), 1, UINT32_MAX)) {}

// Defaulted here, where Run and Merge are complete types, as the unique_ptr members need for
// destruction.
KeySorter::KeySorter(KeySorter&&) noexcept = default;
KeySorter& KeySorter::operator=(KeySorter&&) noexcept = default;
KeySorter::~KeySorter() = default;

bool KeySorter::Add(std::string_view entry) {
  // Longer entries are cut and shorter ones filled with NULs, since the rest of the sorter finds
  // entry i at i * entrySize_.
  buffer_.append(entry.substr(0, entrySize_));
  if (entry.size() < entrySize_) buffer_.append(entrySize_ - entry.size(), '\0');
  ++count_;
  return buffer_.size() / entrySize_ < maxEntries_ || SpillBuffer();
}

void KeySorter::SortBuffer() {
  const size_t n = buffer_.size() / entrySize_;
  const char* base = buffer_.data();
  const size_t size = entrySize_;
  // Bytes every entry shares at its start (keys often begin alike) decide nothing: the
  // 8 bytes compared first are those after them.
  size_t shared = size;
  // Shrinks shared to what each entry has in common with the first: SMITH001 and SMITH002 leave 7,
  // so their prefixes start at the last digit.
  for (size_t i = 1; i < n && shared > 0; ++i) {
    const char* entry = base + i * size;
    size_t k = 0;
    while (k < shared && entry[k] == base[k]) ++k;
    shared = k;
  }
  // The loop above does not run for a lone entry, which would leave shared at the full size.
  if (n < 2) shared = 0;
  order_.resize(n);
  for (size_t i = 0; i < n; ++i)
    order_[i] = {Prefix(base + i * size + shared, size - shared), static_cast<uint32_t>(i)};
  // The bytes before rest are settled by shared and prefix. With size 20 and shared 6, only the
  // last 6 bytes are left for memcmp; equal entries fall back to the order they were added.
  const size_t rest = shared + 8;
  std::sort(order_.begin(), order_.end(), [base, size, rest](const SortItem& a, const SortItem& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (size <= rest) return a.index < b.index;
    const int order =
        std::memcmp(base + a.index * size + rest, base + b.index * size + rest, size - rest);
    return order < 0 || (order == 0 && a.index < b.index);
  });
}

std::unique_ptr<KeySorter::Run> KeySorter::NewRun() {
  int error = 0;
  std::optional<platform::File> file = files_->CreateTemporary(besidePath_, 0600, &error);
  if (!file) {
    // a directory that cannot be written (a read-only copy being checked): TMPDIR then
    const char* tmp = std::getenv("TMPDIR");
    const std::string elsewhere =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tabulon-sort";
    int second = 0;
    file = files_->CreateTemporary(elsewhere, 0600, &second);
  }
  if (!file) {
    // The error reported is that of the first attempt, to go with the path the message names.
    error_ = "a temporary file for the sort cannot be made beside " + besidePath_ + ": " +
             std::strerror(error);
    return nullptr;
  }
  auto run = std::make_unique<Run>();
  run->files = files_;
  run->file = std::move(*file);
  ++runsWritten_;
  return run;
}

bool KeySorter::SpillBuffer() {
  if (buffer_.empty()) return true;
  SortBuffer();
  std::unique_ptr<Run> run = NewRun();
  if (!run) return false;
  for (const SortItem& item : order_) {
    if (!run->Append(std::string_view(buffer_).substr(item.index * entrySize_, entrySize_))) {
      error_ = "a temporary file of the sort could not be written";
      return false;
    }
  }
  if (!run->Flush()) {
    error_ = "a temporary file of the sort could not be written";
    return false;
  }
  runs_.push_back(std::move(run));
  // Clearing alone would keep the capacity; the memory is given up so that it does not add to the
  // merge's read buffers.
  buffer_.clear();
  buffer_.shrink_to_fit();
  order_.clear();
  order_.shrink_to_fit();
  return true;
}

bool KeySorter::MergeRuns(std::vector<std::unique_ptr<Run>> runs, size_t distinctPrefix,
                          std::unique_ptr<Run>& merged) {
  Merge merge(std::move(runs), entrySize_);
  merged = NewRun();
  // NewRun sets its own error_, which is kept; the read message is for a failed Start.
  if (!merged || !merge.Start()) {
    if (error_.empty()) error_ = "a temporary file of the sort could not be read";
    return false;
  }
  std::string last;
  std::string_view entry;
  int64_t given = 0;
  while (merge.Next(entry)) {
    if (distinctPrefix > 0 && given > 0 &&
        last.compare(0, distinctPrefix, entry.data(), distinctPrefix) == 0)
      continue;
    // A copy is needed, because the view ends with the next call of merge.Next.
    if (distinctPrefix > 0) last.assign(entry);
    ++given;
    if (!merged->Append(entry)) {
      error_ = "a temporary file of the sort could not be written";
      return false;
    }
  }
  if (merge.failed()) {
    error_ = "a temporary file of the sort could not be read";
    return false;
  }
  if (!merged->Flush()) {
    error_ = "a temporary file of the sort could not be written";
    return false;
  }
  count_ = given;
  return true;
}

bool KeySorter::Finish(size_t distinctPrefix) {
  distinctPrefix_ = std::min(distinctPrefix, entrySize_);
  if (runs_.empty()) {
    SortBuffer();
    // Entries with equal prefixes are neighbours once sorted, so comparing each with the one
    // before it counts the distinct ones.
    if (distinctPrefix_ > 0) {
      count_ = 0;
      const char* previous = nullptr;
      for (const SortItem& item : order_) {
        const char* entry = buffer_.data() + item.index * entrySize_;
        if (!previous || std::memcmp(previous, entry, distinctPrefix_) != 0) ++count_;
        previous = entry;
      }
    }
    return true;
  }
  if (!SpillBuffer()) return false;
  // Merged in rounds down to one run, so that the count is known before any is given.
  for (bool once = false; runs_.size() > 1 || (distinctPrefix_ > 0 && !once); once = true) {
    std::vector<std::unique_ptr<Run>> next;
    for (size_t from = 0; from < runs_.size(); from += MaxMergeWays) {
      const size_t to = std::min(runs_.size(), from + MaxMergeWays);
      std::vector<std::unique_ptr<Run>> group;
      for (size_t i = from; i < to; ++i) group.push_back(std::move(runs_[i]));
      // Duplicates are dropped only in the round that ends in one run, where equal prefixes from
      // different groups meet; count_ is then final. 200 runs become 4 (64, 64, 64 and 8), then 1.
      // With distinctPrefix_ set, a single run still gets one such round.
      const bool last = runs_.size() <= MaxMergeWays;
      std::unique_ptr<Run> merged;
      if (!MergeRuns(std::move(group), last ? distinctPrefix_ : 0, merged)) return false;
      next.push_back(std::move(merged));
    }
    runs_.swap(next);
  }
  // Without distinctness the count is simply the length of the last run in entries.
  if (distinctPrefix_ == 0) count_ = runs_[0]->bytes / static_cast<int64_t>(entrySize_);
  merge_ = std::make_unique<Merge>(std::move(runs_), entrySize_);
  runs_.clear();
  if (!merge_->Start()) {
    error_ = "a temporary file of the sort could not be read";
    return false;
  }
  return true;
}

bool KeySorter::Next(std::string_view& entry) {
  if (merge_) {
    if (merge_->Next(entry)) return true;
    if (merge_->failed()) error_ = "a temporary file of the sort could not be read";
    return false;
  }
  while (nextInBuffer_ < order_.size()) {
    const char* at = buffer_.data() + order_[nextInBuffer_++].index * entrySize_;
    // The first of a group of equal prefixes has been given already; the others are passed over,
    // matching the count made in Finish.
    if (distinctPrefix_ > 0 && givenAny_ && std::memcmp(last_.data(), at, distinctPrefix_) == 0)
      continue;
    givenAny_ = true;
    if (distinctPrefix_ > 0) last_.assign(at, entrySize_);
    entry = std::string_view(at, entrySize_);
    return true;
  }
  return false;
}

}  // namespace tabulon::index
