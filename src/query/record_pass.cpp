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
  if (bytes_.empty() || !pass_.MayWrite(number_)) return false;
  const char replaced = data_[0];
  const char written = static_cast<char>(flag);
  const int error = dbf::WriteDeletionFlag(pass_.table_, number_, flag);
  if (!pass_.Written(number_, 1, error, std::string_view(&replaced, 1),
                     std::string_view(&written, 1)))
    return false;
  data_[0] = written;
  return true;
}

bool PassRecord::WriteBytes(int recordOffset, std::string_view bytes) {
  if (recordOffset < 1 || static_cast<size_t>(recordOffset) > bytes_.size()) return false;
  const size_t at = static_cast<size_t>(recordOffset - 1);
  bytes = bytes.substr(0, bytes_.size() - at);
  if (bytes.empty() || !pass_.MayWrite(number_)) return false;
  const std::string replaced(bytes_.substr(at, bytes.size()));
  const int error = dbf::WriteRecordBytes(pass_.table_, number_, recordOffset, bytes);
  if (!pass_.Written(number_, recordOffset, error, replaced, bytes)) return false;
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
  step_.reset();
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

bool RecordPass::MayWrite(int64_t recordNumber) {
  if (result_.end == PassEnd::Failed) return false;
  if (!blockChecked_) {
    const dbf::ChangeCheck check = dbf::CheckChange(table_, blockLast_);
    if (check != dbf::ChangeCheck::Allowed) {
      ui::MessageBox(ui_, dbf::ChangeCheckText(check, table_, blockLast_), 2);
      result_.end = PassEnd::Failed;
      return false;
    }
    blockChecked_ = true;
  }
  if (options_.undo != nullptr && options_.barrier.empty() && !step_) {
    const std::optional<platform::FileIdentity> identity = table_.handle.Identity();
    if (!identity) {
      ui::MessageBox(ui_, dbf::WriteErrorText(recordNumber), 2);
      result_.end = PassEnd::Failed;
      return false;
    }
    step_.emplace(table_.path, *identity, options_.undoWhat);
  }
  return true;
}

bool RecordPass::Written(int64_t recordNumber, int recordOffset, int error,
                         std::string_view replaced, std::string_view written) {
  if (error != 0) {
    ui::MessageBox(ui_, dbf::WriteErrorText(recordNumber), 2);
    result_.end = PassEnd::Failed;
    return false;
  }
  ++result_.writes;
  if (step_) step_->Add(dbf::BytePosition(table_, recordNumber, recordOffset), replaced, written);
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
  if (options_.undo == nullptr) return;
  if (step_ && step_->regionCount() > 0) options_.undo->Record(std::move(*step_));
  if (!options_.barrier.empty() && result_.writes > 0)
    options_.undo->RecordBarrier(options_.barrier);
  step_.reset();
}

}  // namespace tabulon::query
