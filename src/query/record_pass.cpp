#include "query/record_pass.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dbf/record_access.h"
#include "platform/key_codes.h"
#include "platform/text.h"
#include "ui/prompts.h"

namespace tabulon::query {

namespace {

constexpr int ProgressRow = 25;
constexpr int CountColumn = 10;

// The records the file holds whole, by its length now.
int64_t RecordsHeld(dbf::Table& table, int64_t length) {
  return std::max<int64_t>((table.handle.Length() - table.header.headerLength()) / length, 0);
}

}  // namespace

bool PassRecord::WriteFlag(uint8_t flag) {
  if (bytes_.empty()) return false;
  const char written = static_cast<char>(flag);
  // a flag that already holds the value is left as it is: nothing to write or undo
  if (bytes_[0] == written) return true;
  if (!pass_.WriteInPlace(number_, 1, std::string_view(&written, 1), bytes_.substr(0, 1)))
    return false;
  data_[0] = written;
  return true;
}

bool PassRecord::WriteBytes(int recordOffset, std::string_view bytes) {
  if (recordOffset < 1 || static_cast<size_t>(recordOffset) > bytes_.size()) return false;
  const size_t at = static_cast<size_t>(recordOffset - 1);
  bytes = bytes.substr(0, bytes_.size() - at);
  if (bytes.empty()) return false;
  const std::string replaced(bytes_.substr(at, bytes.size()));
  if (!pass_.WriteInPlace(number_, recordOffset, bytes, replaced)) return false;
  std::memcpy(data_ + at, bytes.data(), bytes.size());
  return true;
}

PassRecord PassRun::At(size_t i) const {
  return PassRecord(pass_, first_ + static_cast<int64_t>(i), data_ + i * length_, length_);
}

RecordPass::RecordPass(ui::Ui& ui, dbf::Table& table, PassOptions options)
    : ui_(ui), table_(table), options_(std::move(options)) {}

namespace {

// A per-record visitor as a run visitor: the records one by one in the pass's direction.
RunVisitor EachRecord(const RecordVisitor& visit, int step) {
  return [&visit, step](PassRun& run) {
    RunVisit visited;
    for (size_t k = 0; k < run.count(); ++k) {
      const size_t i = step > 0 ? k : run.count() - 1 - k;
      PassRecord record = run.At(i);
      const Visit v = visit(record);
      ++visited.handled;
      if (v == Visit::Match) ++visited.matches;
      if (v == Visit::Stop || v == Visit::Fail) {
        visited.end = v;
        break;
      }
    }
    return visited;
  };
}

}  // namespace

PassResult RecordPass::Run(int64_t first, int64_t last, const RecordVisitor& visit) {
  return Loop(first, last, 1, EachRecord(visit, 1));
}

PassResult RecordPass::Run(int64_t first, int64_t last, const RunVisitor& visit) {
  return Loop(first, last, 1, visit);
}

PassResult RecordPass::RunDownward(int64_t from, int64_t to, const RecordVisitor& visit) {
  return Loop(from, to, -1, EachRecord(visit, -1));
}

PassResult RecordPass::RunDownward(int64_t from, int64_t to, const RunVisitor& visit) {
  return Loop(from, to, -1, visit);
}

PassResult RecordPass::CountWhole(int64_t first, int64_t last) {
  const int64_t length = table_.header.recordLength();
  const int64_t size = table_.handle.Length();
  // the records the file holds whole need not be read; a length that cannot be had
  // leaves every record to be read
  unread_ = 0;
  if (length > 0 && size > 0)
    unread_ = std::clamp<int64_t>((size - table_.header.headerLength()) / length, 0, last);
  const RunVisitor all = [](PassRun& run) {
    return RunVisit{run.count(), static_cast<int64_t>(run.count()), Visit::Skip};
  };
  PassResult result = Loop(first, last, 1, all);
  unread_ = 0;
  return result;
}

bool RecordPass::EscapedNow(bool always) {
  const int64_t now = ui_.clock().Milliseconds();
  if (!always && sincePoll_ < options_.pollRecords && now - polledAt_ < PollMilliseconds)
    return false;
  sincePoll_ = 0;
  polledAt_ = now;
  // every key typed meanwhile is read; those other than Esc are kept for after the pass
  for (int key = ui_.GetKey(); key != 0; key = ui_.GetKey()) {
    if (key == KeyEsc) return true;
    kept_.push_back(key);
  }
  return false;
}

void RecordPass::Handled(const PassRun& run, int step, const RunVisit& visited) {
  if (visited.handled == 0) return;
  const auto handled = static_cast<int64_t>(visited.handled);
  result_.matchCount += visited.matches;
  result_.lastRecord = step > 0 ? run.first() + handled - 1
                                : run.first() + static_cast<int64_t>(run.count()) - handled;
  sincePoll_ += handled;
  if (visited.end == Visit::Fail)
    result_.end = PassEnd::Failed;
  else if (visited.end == Visit::Stop && result_.end != PassEnd::Failed)
    result_.end = PassEnd::Stopped;
  ShowProgress(result_.lastRecord, false);
}

PassResult RecordPass::Loop(int64_t first, int64_t last, int step, const RunVisitor& visit) {
  result_ = {};
  writer_.reset();
  kept_.clear();
  shownOnce_ = false;
  shownWidth_ = 0;
  // the first record is looked at only after a look for Esc
  sincePoll_ = options_.pollRecords;
  const int64_t length = table_.header.recordLength();
  // record numbers below 1 would lie over the header
  if (step > 0)
    first = std::max<int64_t>(first, 1);
  else
    last = std::max<int64_t>(last, 1);
  if (length <= 0 || (step > 0 ? first > last : first < last)) return result_;
  if (options_.writes) {
    // all writes of the pass one undo step, unless too many to keep
    writer_.emplace(table_, options_.undo != nullptr && options_.barrier.empty() ? options_.undoWhat
                                                                                 : std::string());
    const dbf::ChangeCheck begun = writer_->Begin(
        options_.lock ? dbf::CheckedWriter::Locking::Whole : dbf::CheckedWriter::Locking::None);
    if (begun != dbf::ChangeCheck::Allowed) {
      Refused(begun, first);
      writer_.reset();
      return result_;
    }
    // a table cut since the range was chosen: its records only
    const int64_t counted = writer_->end().count;
    if (step > 0 ? last > counted : first > counted) {
      (step > 0 ? last : first) = counted;
      if (step > 0 ? first > last : first < last) {
        Finish();
        return result_;
      }
    }
  }

  const int64_t perBlock = std::max<int64_t>(1, static_cast<int64_t>(options_.blockBytes) / length);
  const int64_t total = step > 0 ? last - first + 1 : first - last + 1;
  std::vector<char> block(static_cast<size_t>(std::min(perBlock, total) * length));
  // a run is at most this many records, so that the clock is looked at often enough
  const int64_t perRun = std::clamp<int64_t>(options_.pollRecords, 1, perBlock);

  int64_t k = first;  // the next record in the pass's direction
  bool stop = false;
  for (int64_t left = total; left > 0 && !stop;) {
    const int64_t count = std::min(perBlock, left);
    left -= count;
    int64_t resume = 0;  // downward past the file's end: the record to go on with
    const int64_t low = step > 0 ? k : k - count + 1;
    if (EscapedNow(true)) {
      result_.end = PassEnd::Escaped;
      break;
    }
    const int64_t bytes = count * length;
    const bool whole =
        (step > 0 && low + count - 1 <= unread_) ||
        table_.handle.ReadAt(dbf::RecordPosition(table_, low), block.data(), bytes) == bytes;
    // a block read whole is checked once, by its last record, before its first write; in
    // a block that could not be read each record is checked for itself
    blockChecked_ = false;
    if (whole) {
      blockLast_ = low + count - 1;
      for (int64_t done = 0; done < count && !stop;) {
        if (done > 0 && EscapedNow()) {
          result_.end = PassEnd::Escaped;
          stop = true;
          break;
        }
        // up to the next poll, never past the block
        const int64_t n = std::min(
            {count - done, perRun, std::max<int64_t>(options_.pollRecords - sincePoll_, 1)});
        const int64_t runLow = step > 0 ? low + done : low + count - done - n;
        PassRun run(*this, runLow, static_cast<size_t>(n), static_cast<size_t>(length),
                    block.data() + (runLow - low) * length);
        const RunVisit visited = visit(run);
        Handled(run, step, visited);
        done += static_cast<int64_t>(visited.handled);
        if (visited.end != Visit::Skip && visited.end != Visit::Match) stop = true;
        if (result_.end == PassEnd::Failed || static_cast<int64_t>(visited.handled) < n)
          stop = true;
      }
    } else if (writer_ && writer_->Compare() == dbf::EndChange::Changed) {
      // cut by another program since the pass began: stopped, not read record by record
      // past the end
      Refused(dbf::ChangeCheck::Changed, low);
      stop = true;
    } else {
      for (int64_t i = 0; i < count && !stop; ++i) {
        const int64_t n = step > 0 ? low + i : low + count - 1 - i;
        if (i > 0 && EscapedNow()) {
          result_.end = PassEnd::Escaped;
          stop = true;
          break;
        }
        blockChecked_ = false;
        blockLast_ = n;
        char* bytesAt = block.data() + (n - low) * length;
        if (table_.handle.ReadAt(dbf::RecordPosition(table_, n), bytesAt, length) != length) {
          result_.readFailed = true;
          ui::MessageBox(ui_, dbf::ReadErrorText(n), 2);
          ++sincePoll_;
          // a header that counts more records than the file holds: the first one missing
          // is said once, the rest are not read one by one
          if (const int64_t held = RecordsHeld(table_, length); n > held) {
            // downward, the pass goes on with the last record the file holds, if any
            if (step > 0 || held < last)
              stop = true;
            else
              resume = held;
            break;
          }
          continue;
        }
        PassRun run(*this, n, 1, static_cast<size_t>(length), bytesAt);
        const RunVisit visited = visit(run);
        Handled(run, step, visited);
        if (visited.end != Visit::Skip && visited.end != Visit::Match) stop = true;
        if (result_.end == PassEnd::Failed) stop = true;
      }
    }
    k += step * count;
    if (resume > 0) {
      k = resume;
      left = std::max<int64_t>(resume - last + 1, 0);
    }
  }
  if (result_.lastRecord > 0) ShowProgress(result_.lastRecord, true);
  Finish();
  return result_;
}

bool RecordPass::Refused(dbf::ChangeCheck check, int64_t recordNumber) {
  // a table cut meanwhile keeps a count of what it holds
  if (check == dbf::ChangeCheck::Changed && writer_) writer_->Settle();
  ui::MessageBox(ui_, dbf::ChangeCheckText(check, table_, recordNumber), 2);
  result_.end = PassEnd::Failed;
  return false;
}

bool RecordPass::WriteInPlace(int64_t recordNumber, int recordOffset, std::string_view bytes,
                              std::string_view replaced) {
  if (result_.end == PassEnd::Failed || !writer_) return false;
  if (!blockChecked_) {
    const dbf::ChangeCheck check = writer_->Check(blockLast_);
    if (check != dbf::ChangeCheck::Allowed) return Refused(check, blockLast_);
    blockChecked_ = true;
  }
  const dbf::ChangeCheck written = writer_->Write(recordNumber, recordOffset, bytes, replaced);
  if (written != dbf::ChangeCheck::Allowed)
    return Refused(written == dbf::ChangeCheck::NotInFile ? written : dbf::ChangeCheck::Failed,
                   recordNumber);
  ++result_.writes;
  return true;
}

void RecordPass::ShowProgress(int64_t recordNumber, bool always) {
  if (!always && shownOnce_) {
    // a clock tick is 1/18.2 second
    const uint64_t tick = ui_.clock().Ticks();
    if (tick == shownTick_) return;
    shownTick_ = tick;
  } else {
    shownTick_ = ui_.clock().Ticks();
  }
  const uint8_t accent = ui_.colours().accent;
  ui::Screen& screen = ui_.screen();
  // the row is the pass's own from its first figure: nothing another text left stays
  if (!shownOnce_) screen.StatusLine(ProgressRow, "");
  shownOnce_ = true;
  std::string text = platform::MessageNumber(recordNumber);
  // a downward pass shows shorter numbers over longer ones
  shownWidth_ = std::max(shownWidth_, text.size());
  text.resize(shownWidth_, ' ');
  if (options_.showCount && result_.matchCount > 0) {
    // after the number, one blank between, where the number reaches column 10: every digit
    // of both shows, and the blank covers what a shorter number's count left
    text.resize(
        static_cast<size_t>(std::max<int>(CountColumn - 1, static_cast<int>(shownWidth_) + 1)),
        ' ');
    text += "Count=" + platform::MessageNumber(result_.matchCount);
  }
  screen.PutText(text, ProgressRow, 1, accent);
  ui_.console().Present();
}

void RecordPass::Finish() {
  if (options_.undo != nullptr && writer_) {
    if (std::optional<dbf::UndoStep> step = writer_->TakeUndoStep())
      options_.undo->Record(std::move(*step));
    if (!options_.barrier.empty() && result_.writes > 0)
      options_.undo->RecordBarrier(options_.barrier);
  }
  // the lock goes with the last write
  writer_.reset();
  ui_.KeepKeys(kept_);
  kept_.clear();
}

}  // namespace tabulon::query
