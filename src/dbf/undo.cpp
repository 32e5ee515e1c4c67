#include "dbf/undo.h"

#include <cerrno>

#include "dbf/checked_writer.h"

namespace tabulon::dbf {

void UndoStep::Add(int64_t fileOffset, std::string_view replaced, std::string_view written) {
  offsets_.push_back(fileOffset);
  replaced_.append(replaced.substr(0, written.size()));
  // Pads short old bytes with NULs so both strings grow equally and one end position serves both:
  // 3 old bytes under 5 written gain 2.
  replaced_.resize(replaced_.size() + written.size() - std::min(replaced.size(), written.size()));
  written_.append(written);
  ends_.push_back(static_cast<uint32_t>(written_.size()));
}

void UndoJournal::Record(UndoStep step) {
  bytesKept_ += step.bytesKept();
  entries_.push_back({std::move(step), {}});
  TrimToBudget();
}

void UndoJournal::RecordBarrier(std::string operation) {
  entries_.push_back({std::nullopt, std::move(operation)});
}

void UndoJournal::TrimToBudget() {
  // the oldest steps go first; the newest always stays
  size_t drop = 0;
  // A barrier counts no bytes, so dropping one frees nothing; the second condition keeps even an
  // oversized newest step.
  while (bytesKept_ > Budget && drop + 1 < entries_.size()) {
    if (entries_[drop].step) bytesKept_ -= entries_[drop].step->bytesKept();
    ++drop;
  }
  entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(drop));
}

UndoJournal::Outcome UndoJournal::UndoLast(const platform::Files& files, Table* open) {
  if (entries_.empty()) return {Result::Nothing, "Nothing To Undo", {}};
  Entry& entry = entries_.back();
  if (!entry.step) return {Result::Barrier, entry.operation + " Cannot Be Undone", {}};
  const UndoStep& step = *entry.step;

  // the table the change was made in, by its identity: the open one, else opened by path
  Table other;
  Table* target = nullptr;
  if (open != nullptr && open->handle.IsOpen() && open->handle.Identity() == step.identity()) {
    target = open;
  } else {
    int error = 0;
    std::optional<platform::File> file =
        files.Open(step.path(), platform::OpenMode::ReadWrite, &error);
    // gone, or another file under the name: the changed one is no longer the table
    if ((!file && error == ENOENT) || (file && file->Identity() != step.identity()))
      return {Result::Failed, "Not The Open Table: " + step.path(), step.path()};
    if (!file) return {Result::Failed, "Cannot Undo On: " + step.path(), step.path()};
    other.path = step.path();
    other.handle = std::move(*file);
    // another table's indexes go out of step as the open one's do
    if (open != nullptr) other.watch = open->watch;
    target = &other;
  }
  // the checks every write makes: a replaced table keeps its old bytes where they are
  auto refusal = [&]() -> std::optional<Outcome> {
    switch (CheckTableChange(*target)) {
      case ChangeCheck::Allowed:
        return std::nullopt;
      case ChangeCheck::ReadOnly:
        return Outcome{Result::Failed, "Read Only: " + step.path(), step.path()};
      case ChangeCheck::NotTheTable:
        return Outcome{Result::Failed, "Not The Open Table: " + step.path(), step.path()};
      default:
        return Outcome{Result::Failed, "Cannot Undo On: " + step.path(), step.path()};
    }
  };
  if (std::optional<Outcome> refused = refusal()) return *refused;
  platform::File* file = &target->handle;

  // every region first, so that an undo is all or nothing
  uint32_t start = 0;
  std::string now;
  for (size_t i = 0; i < step.offsets_.size(); ++i) {
    const uint32_t end = step.ends_[i];
    now.resize(end - start);
    const auto length = static_cast<int64_t>(now.size());
    if (file->ReadAt(step.offsets_[i], now.data(), length) != length ||
        now != std::string_view(step.written_).substr(start, end - start))
      return {Result::ChangedSince, "Changed Since, Not Undone", step.path()};
    start = end;
  }
  // again as late as it can be: the table may have been replaced or cut while it was
  // read, and no byte is written past the end it has now
  if (std::optional<Outcome> refused = refusal()) return *refused;
  const int64_t length = file->Length();
  if (length < 0) return {Result::Failed, "Cannot Undo On: " + step.path(), step.path()};
  start = 0;
  for (size_t i = 0; i < step.offsets_.size(); ++i) {
    if (step.offsets_[i] + (step.ends_[i] - start) > length)
      return {Result::ChangedSince, "Changed Since, Not Undone", step.path()};
    start = step.ends_[i];
  }
  CheckedWriter writer(*target);
  start = 0;
  for (size_t i = 0; i < step.offsets_.size(); ++i) {
    const uint32_t end = step.ends_[i];
    if (writer.WriteAt(step.offsets_[i],
                       std::string_view(step.replaced_).substr(start, end - start)) !=
        ChangeCheck::Allowed)
      return {Result::Failed, "Write Error On: " + step.path(), step.path()};
    start = end;
  }
  Outcome done{Result::Undone, "Undone: " + step.what(), step.path()};
  bytesKept_ -= step.bytesKept();
  entries_.pop_back();
  return done;
}

}  // namespace tabulon::dbf
