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

}  // namespace

bool PassRecord::WriteFlag(uint8_t flag) {
  if (bytes_.empty()) return false;
  const char written = static_cast<char>(flag);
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

RecordPass::RecordPass(ui::Ui& ui, dbf::Table& table, PassOptions options)
    : ui_(ui), table_(table), options_(std::move(options)) {}

PassResult RecordPass::Run(int64_t first, int64_t last, const RecordVisitor& visit) {
  return Loop(first, last, 1, visit);
}

PassResult RecordPass::RunDownward(int64_t from, int64_t to, const RecordVisitor& visit) {
  return Loop(from, to, -1, visit);
}

PassResult RecordPass::Loop(int64_t first, int64_t last, int step, const RecordVisitor& visit) {
  result_ = {};
  writer_.reset();
  shownOnce_ = false;
  shownWidth_ = 0;
  sinceShown_ = 0;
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
  }

  const int64_t perBlock = std::max<int64_t>(1, static_cast<int64_t>(options_.blockBytes) / length);
  const int64_t total = step > 0 ? last - first + 1 : first - last + 1;
  std::vector<char> block(static_cast<size_t>(std::min(perBlock, total) * length));

  int64_t k = first;
  bool stop = false;
  for (int64_t left = total; left > 0 && !stop;) {
    const int64_t count = std::min(perBlock, left);
    left -= count;
    const int64_t low = step > 0 ? k : k - count + 1;
    bool read = false;
    bool whole = false;
    for (int64_t i = 0; i < count; ++i, k += step) {
      if (ui_.GetKey() == KeyEsc) {
        result_.end = PassEnd::Escaped;
        stop = true;
        break;
      }
      if (!read) {
        read = true;
        const int64_t bytes = count * length;
        whole =
            table_.handle.ReadAt(dbf::RecordPosition(table_, low), block.data(), bytes) == bytes;
        // a block read whole is checked once, by its last record, before its first write;
        // in a block that could not be read each record is checked for itself
        blockChecked_ = false;
      }
      const auto n = static_cast<int64_t>(k);
      char* bytes = block.data() + (k - low) * length;
      if (!whole) {
        blockChecked_ = false;
        if (table_.handle.ReadAt(dbf::RecordPosition(table_, n), bytes, length) != length) {
          result_.readFailed = true;
          ui::MessageBox(ui_, dbf::ReadErrorText(n), 2);
          continue;
        }
      }
      blockLast_ = whole ? static_cast<int64_t>(low + count - 1) : n;
      result_.lastRecord = n;
      PassRecord record(*this, n, bytes, static_cast<size_t>(length));
      const Visit visited = visit(record);
      if (visited == Visit::Match) ++result_.matchCount;
      if (visited == Visit::Fail) result_.end = PassEnd::Failed;
      ShowProgress(n, false);
      if (result_.end == PassEnd::Failed) {
        stop = true;
        break;
      }
      if (visited == Visit::Stop) {
        result_.end = PassEnd::Stopped;
        stop = true;
        break;
      }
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
  // the clock is asked every 64 records only: a system clock costs a system call
  if (!always && shownOnce_ && (++sinceShown_ & 63) != 0) return;
  const uint64_t tick = ui_.clock().Ticks();
  if (!always && shownOnce_ && tick == shownTick_) return;
  shownOnce_ = true;
  shownTick_ = tick;
  std::string number = platform::MessageNumber(recordNumber);
  // a downward pass shows shorter numbers over longer ones
  shownWidth_ = std::max(shownWidth_, number.size());
  number.resize(shownWidth_, ' ');
  const uint8_t accent = ui_.colours().accent;
  ui::Screen& screen = ui_.screen();
  screen.PutText(number, ProgressRow, 1, accent);
  if (options_.showCount && result_.matchCount > 0)
    screen.PutText("Count=" + platform::MessageNumber(result_.matchCount), ProgressRow, CountColumn,
                   accent);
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
}

}  // namespace tabulon::query
