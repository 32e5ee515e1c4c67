/*
 * Compares an index file with its table or rebuilds it from the table, and brings the index's
 * stale mark in line with the result. Both functions open the table through OpenForReading, which
 * closes it again on every way out, and pass a TableRun's progress function into the index code.
 * That function draws the figures and polls the keyboard; its false return asks the work to stop.
 * The table's handle is shared with the caller, so it is closed once either function has opened
 * the table and returned.
 */
#include "structure/index_actions.h"

#include <optional>
#include <utility>

#include "dbf/record_access.h"
#include "index/index_compare.h"
#include "index/index_header.h"
#include "index/index_keys.h"
#include "index/index_rebuild.h"
#include "index/matching_index.h"
#include "platform/text.h"
#include "ui/prompts.h"

namespace tabulon::structure {

namespace {

constexpr int StatusRow = 25;
constexpr uint8_t ProgressColour = 15;

// A long run over the table: its figure on row 25 at most once a clock tick, and Esc stops
// it. Other keys typed meanwhile are kept, in order, for the screen that reads keys next.
class TableRun {
 public:
  TableRun(ui::Ui& ui, std::string what) : ui_(ui), what_(std::move(what)) {}
  ~TableRun() {
    if (!typedAhead_.empty()) ui_.KeepKeys(typedAhead_);
  }
  // A copy would hand the same typed keys back a second time, and Progress ties its function to
  // this one object.
  TableRun(const TableRun&) = delete;
  TableRun& operator=(const TableRun&) = delete;

  bool Step(int64_t done, int64_t total) {
    const uint64_t now = ui_.clock().Ticks();
    // shown_ makes the first call draw at once, whatever the clock says; after that a draw waits
    // for the tick to change.
    if (!shown_ || now != tick_) {
      ui_.screen().PutText(what_ + ": " + std::to_string(done) + "/" + std::to_string(total),
                           StatusRow, 1, ProgressColour);
      ui_.console().Present();
      shown_ = true;
      tick_ = now;
    }
    // Takes the waiting keys until GetKey gives 0. If Down, Esc and Enter were typed, Down is kept
    // for later, Esc ends the run and Enter is left unread by this loop.
    for (int key = ui_.GetKey(); key != 0; key = ui_.GetKey()) {
      if (key == KeyEsc) return false;
      typedAhead_.push_back(key);
    }
    return true;
  }
  // The function returned holds a pointer to this TableRun, which must therefore outlive the work
  // it is passed to. The callers keep the run in a named local variable for that reason.
  index::CompareProgress Progress() {
    return [this](int64_t done, int64_t total) { return Step(done, total); };
  }

 private:
  ui::Ui& ui_;
  std::string what_;
  std::vector<int> typedAhead_;
  bool shown_ = false;
  uint64_t tick_ = 0;
};

// The table opened for reading while it is compared or read, closed again after; its
// count read again.
class OpenForReading {
 public:
  explicit OpenForReading(const IndexTable& target) : table_(target.table) {
    if (std::optional<platform::File> file =
            target.files.Open(table_.path, platform::OpenMode::Read)) {
      table_.handle = std::move(*file);
      open_ = true;
      // the records as other programs have left them since the load
      dbf::RereadCount(table_);
    }
  }
  // Closes the handle whether or not the opening succeeded, so callers test open() and need no
  // cleanup of their own.
  ~OpenForReading() { table_.handle.Close(); }
  OpenForReading(const OpenForReading&) = delete;
  OpenForReading& operator=(const OpenForReading&) = delete;
  bool open() const { return open_; }

 private:
  dbf::Table& table_;
  bool open_ = false;
};

}  // namespace

std::vector<std::string> ComparisonLines(const IndexTable& target, const std::string& indexPath) {
  const index::IndexKind kind = index::KindOf(indexPath);
  // An empty result adds nothing to the header lines the viewer already has.
  if (kind == index::IndexKind::None) return {};
  std::optional<index::IndexFile> file = index::IndexFile::Open(target.files, indexPath);
  if (!file) return {"Not Checked: the index cannot be opened"};
  const index::IndexLayouts layouts = file->Layouts(kind);
  // Without layouts there are no keys to compare. Damage counts as out of step and sets the mark;
  // a header that is unreadable for another reason says nothing about the keys and leaves the mark
  // alone.
  if (layouts.error != index::LayoutError::None) {
    index::IndexComparison damaged;
    damaged.verdict = layouts.error == index::LayoutError::Damaged
                          ? index::IndexComparison::Verdict::Corrupt
                          : index::IndexComparison::Verdict::Unreadable;
    damaged.fileOffset = layouts.fileOffset;
    damaged.reason = layouts.reason.empty() ? "its header cannot be read" : layouts.reason;
    if (damaged.verdict == index::IndexComparison::Verdict::Corrupt && target.stale != nullptr)
      target.stale->SetInStep(target.table, indexPath, false);
    return {index::ComparisonLine(damaged)};
  }
  OpenForReading reading(target);
  if (!reading.open()) return {"Not Checked: the table cannot be opened"};

  std::vector<std::string> lines;
  // These counts decide the mark after the loop. Two tags in step and one unchecked give 2, 0 and
  // 1: the mark stays as it was. One tag out of step sets it whatever the others gave. Keys
  // skipped as not of this table are not counted, so an index with no other keys leaves the mark
  // alone too.
  int inStep = 0;
  int outOfStep = 0;
  int unknown = 0;  // keys not checked, or the comparison stopped
  for (const index::KeyLayout& layout : layouts.layouts) {
    if (!index::KeyOfTable(target.table, platform::Upper(layout.expression), target.longNames))
      continue;
    // A new run for each key, so that its label is drawn at the first step.
    TableRun run(target.ui, "Checking " + platform::FileNamePart(indexPath) +
                                (layout.tagName.empty() ? "" : " " + layout.tagName));
    const index::IndexComparison comparison =
        index::CompareIndex(*file, layout, target.table, target.longNames, run.Progress());
    lines.push_back((layout.tagName.empty() ? "" : layout.tagName + ": ") +
                    index::ComparisonLine(comparison));
    using Verdict = index::IndexComparison::Verdict;
    const Verdict verdict = comparison.verdict;
    if (verdict == Verdict::InStep)
      ++inStep;
    else if (verdict == Verdict::OutOfStep || verdict == Verdict::Corrupt)
      ++outOfStep;
    else
      ++unknown;
    // Tags after the stopped one get no line. The stop was counted as unknown above, so the mark
    // cannot be cleared on a partial check.
    if (verdict == Verdict::Stopped) break;
  }
  // the mark follows what is known: any key out of step sets it, all keys in step clear it
  if (target.stale != nullptr && (outOfStep > 0 || (inStep > 0 && unknown == 0)))
    target.stale->SetInStep(target.table, indexPath, outOfStep == 0);
  return lines;
}

void ReindexFromTable(const IndexTable& target, const std::string& indexPath) {
  ui::Ui& ui = target.ui;
  const std::string name = platform::FileNamePart(indexPath);
  OpenForReading reading(target);
  if (!reading.open()) {
    ui::MessageBox(ui, "Open Error On: " + target.table.path, 2);
    return;
  }
  index::RebuildResult result;
  {
    // The block ends the run before any outcome is shown, which hands the keys typed meanwhile
    // back to the ui first.
    TableRun run(ui, "Reindex " + name);
    result = index::RebuildIndex(target.files, indexPath, target.table, target.longNames, true,
                                 run.Progress());
  }
  switch (result.outcome) {
    case index::RebuildResult::Outcome::Written:
      // The mark is cleared on this outcome alone; the others leave it as it was.
      if (target.stale != nullptr) target.stale->SetInStep(target.table, indexPath, true);
      ui::MessageBox(
          ui, name + " Reindexed - Old Index Kept As " + platform::FileNamePart(result.backupPath),
          2);
      return;
    case index::RebuildResult::Outcome::Stopped:
      ui::MessageBox(ui, "Reindex Stopped - " + name + " Left As It Was", 2);
      return;
    case index::RebuildResult::Outcome::Planned:
    case index::RebuildResult::Outcome::Refused:
      ui::MessageBox(ui, "Not Reindexed: " + result.message, 2);
      return;
    case index::RebuildResult::Outcome::Failed:
      ui::MessageBox(ui, "Reindex Failed: " + result.message, 2);
      return;
  }
}

}  // namespace tabulon::structure
