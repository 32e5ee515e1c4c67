#include "query/search_all.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "dbf/code_page.h"
#include "dbf/format.h"
#include "dbf/table.h"
#include "platform/key_codes.h"
#include "platform/text.h"
#include "query/candidate_scan.h"
#include "ui/menu_box.h"
#include "ui/prompts.h"

namespace tabulon::query {

namespace {

constexpr size_t SearchTextWidth = 40;
constexpr size_t ByteFigureWidth = 9;
constexpr int TitleRow = 25;
// Workers, about one a core; and how many tables ahead of the one shown they may take.
constexpr unsigned MaxWorkers = 16;
constexpr size_t TablesAheadPerWorker = 2;

// What the search of one table comes to, in the order a search of the tables one after
// another shows it: its messages (open and header errors, the file size check), then one
// entry per block read, with the hits that block added and the bytes searched after it.
struct TableScan {
  struct Block {
    int64_t scanned = 0;  // bytes of the record area searched after this block
    size_t hitsEnd = 0;   // hits found up to and with this block
    bool last = false;    // the table's last block: the file ends in it
  };
  std::vector<std::string> messages;
  bool opened = false;  // the messages are all there; blocks may follow
  std::vector<Block> blocks;
  std::vector<int64_t> hits;  // record numbers, each record once
  bool done = false;          // no more blocks come
};

// Tables searched by a few workers at once, each with its own block buffer, no further
// ahead of the table being shown than a few per worker: the memory stays a block per
// worker and what the tables ahead found.
class ScanPool {
 public:
  ScanPool(const SearchAllContext& context, std::string_view text)
      : c_(context), text_(text), scans_(context.fileNames.size()) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned wanted = context.workers > 0 ? context.workers : std::min(cores, MaxWorkers);
    const size_t workers = std::min<size_t>(wanted, scans_.size());
    ahead_ = workers * TablesAheadPerWorker;
    for (size_t w = 0; w < workers; ++w) workers_.emplace_back([this] { Work(); });
  }
  ~ScanPool() { Stop(); }
  ScanPool(const ScanPool&) = delete;
  ScanPool& operator=(const ScanPool&) = delete;

  // The messages of table t (from 0), once its worker has opened it.
  std::vector<std::string> Messages(size_t t) {
    std::unique_lock<std::mutex> lock(mutex_);
    progress_.wait(lock, [&] { return scans_[t].opened; });
    return scans_[t].messages;
  }
  // Block b of table t with the hits it added, once it is there; nothing when the table
  // has no such block.
  std::optional<TableScan::Block> NextBlock(size_t t, size_t b, std::vector<int64_t>& hits) {
    std::unique_lock<std::mutex> lock(mutex_);
    TableScan& scan = scans_[t];
    progress_.wait(lock, [&] { return scan.blocks.size() > b || scan.done; });
    if (scan.blocks.size() <= b) return std::nullopt;
    const size_t from = b == 0 ? 0 : scan.blocks[b - 1].hitsEnd;
    hits.assign(scan.hits.begin() + static_cast<ptrdiff_t>(from),
                scan.hits.begin() + static_cast<ptrdiff_t>(scan.blocks[b].hitsEnd));
    return scan.blocks[b];
  }
  // Table t has been shown: its findings are dropped and a worker may take the next one.
  void Shown(size_t t) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      scans_[t] = TableScan{};
      shown_ = t + 1;
    }
    room_.notify_all();
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    room_.notify_all();
    for (std::thread& worker : workers_)
      if (worker.joinable()) worker.join();
  }

 private:
  void Work();
  void SearchTable(size_t t, std::vector<char>& block);
  void Publish(size_t t, const std::function<void(TableScan&)>& change) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      change(scans_[t]);
    }
    progress_.notify_all();
  }
  bool Stopped() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stop_;
  }

  const SearchAllContext& c_;
  const std::string text_;  // as typed, UTF-8: each table holds it in its own code page
  std::mutex mutex_;
  std::condition_variable progress_;  // a worker added to a table
  std::condition_variable room_;      // a table was shown, or the search stops
  std::vector<TableScan> scans_;
  size_t next_ = 0;   // the next table a worker takes
  size_t shown_ = 0;  // tables shown so far
  size_t ahead_ = 1;
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

void ScanPool::Work() {
  std::vector<char> block(std::max<size_t>(c_.blockBytes, 1));
  for (;;) {
    size_t t = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (stop_ || next_ >= scans_.size()) return;
      t = next_++;
      room_.wait(lock, [&] { return stop_ || t < shown_ + ahead_; });
      if (stop_) return;
    }
    SearchTable(t, block);
    Publish(t, [](TableScan& scan) {
      scan.opened = true;
      scan.done = true;
    });
  }
}

void ScanPool::SearchTable(size_t t, std::vector<char>& block) {
  const std::string& name = c_.fileNames[t];
  // the name is opened as it stands: blanks, quotes, commas and the like are part of it
  const std::string path = c_.directory + name;
  std::vector<std::string> messages;
  const auto opened = [&] {
    Publish(t, [&](TableScan& scan) {
      scan.messages = std::move(messages);
      scan.opened = true;
    });
  };
  std::optional<platform::File> file = c_.files.Open(path, platform::OpenMode::Read);
  if (!file) {
    messages.push_back("Open Error On: " + path);
    return opened();
  }
  dbf::TableHeader header;
  if (file->ReadAt(0, header.bytes.data(), dbf::HeaderSize) != dbf::HeaderSize) {
    messages.push_back("Read Error On Header: " + path);
    return opened();
  }
  if (header.recordCount() <= 0) return opened();
  dbf::Table table;
  table.path = path;
  table.header = header;
  messages = dbf::CheckFileSize(*file, table, name);
  // without a record length no byte can be given a record; the size check has said so
  const int64_t recordLength = header.recordLength();
  if (recordLength == 0) return opened();
  // each table is searched for the text as its own code page stores it; a text that page
  // cannot hold is in none of its records
  const platform::CodePage page = dbf::FindTableCodePage(c_.files, path, header).page;
  const std::optional<std::string> stored = platform::FromUtf8(text_, page);
  opened();
  if (!stored) return;

  StreamFinder finder(*stored);
  std::vector<int64_t> found;
  int64_t fileOffset = header.headerLength();
  int64_t scanned = 0;
  size_t hits = 0;
  int64_t lastHit = 0;
  const auto blockBytes = static_cast<int64_t>(block.size());
  // the record area to the end of the file, not only the counted records: an end-of-file
  // marker and stray bytes after the last record are searched too
  for (;;) {
    const int64_t got = file->ReadAt(fileOffset, block.data(), blockBytes);
    if (got < 0) return;
    found.clear();
    const bool going =
        finder.Feed(block.data(), static_cast<size_t>(got), [&](int64_t streamOffset) {
          // several occurrences in one record give one hit
          const int64_t record = streamOffset / recordLength + 1;
          if (record == lastHit) return true;
          lastHit = record;
          found.push_back(record);
          // no list takes more: the one after the last that fits says the list is full
          return ++hits <= static_cast<size_t>(HitListSize);
        });
    scanned += got;
    fileOffset += got;
    const bool last = !going || got < blockBytes;
    Publish(t, [&](TableScan& scan) {
      scan.hits.insert(scan.hits.end(), found.begin(), found.end());
      scan.blocks.push_back({scanned, scan.hits.size(), last});
    });
    if (last || Stopped()) return;
  }
}

// One run of the search over the listed tables, shown table by table in list order as
// the workers find them.
class AllTablesScan {
 public:
  AllTablesScan(const SearchAllContext& context, std::string_view text)
      : c_(context), ui_(context.ui), pool_(context, text) {}

  ScanResult Run();

 private:
  void ShowTable(size_t t);
  bool RecordHit(int tableIndex, int64_t recordNumber);
  void ShowBytes(int64_t scanned, bool always);
  // Whether Esc was typed; the other keys typed meanwhile are kept for after the scan.
  bool Escaped();
  // The running list's slot the byte figure stands in gives back what stood there.
  void PutBackFigureSlot();

  const SearchAllContext& c_;
  ui::Ui& ui_;
  ScanPool pool_;
  ScanResult result_;
  std::optional<uint64_t> shownTick_;
  std::vector<int> kept_;  // keys other than Esc, in the order typed
  // The slot the byte figure of the table being shown went into, and its cells before.
  struct Cell {
    uint8_t ch, attr, tag;
  };
  std::optional<std::pair<int, int>> figureSlot_;
  std::array<Cell, ByteFigureWidth> underFigure_{};
};

ScanResult AllTablesScan::Run() {
  for (size_t t = 0; t < c_.fileNames.size() && result_.end == ScanEnd::Finished; ++t) {
    const int row = ui_.logRow;
    const int column = ui_.logColumn;
    const size_t hitsBefore = result_.hits.size();
    ShowTable(t);
    PutBackFigureSlot();
    pool_.Shown(t);
    // a table without hits gives its slot to the next one's name
    if (result_.hits.size() == hitsBefore) {
      ui_.logRow = row;
      ui_.logColumn = column;
    }
  }
  pool_.Stop();
  ui_.KeepKeys(kept_);
  return std::move(result_);
}

bool AllTablesScan::Escaped() {
  for (int key = ui_.GetKey(); key != 0; key = ui_.GetKey()) {
    if (key == KeyEsc) return true;
    kept_.push_back(key);
  }
  return false;
}

void AllTablesScan::ShowTable(size_t t) {
  const std::string shortName = platform::BaseName(c_.fileNames[t]);
  ui::ColumnLog(ui_, shortName, TableNameColour);
  ui_.screen().StatusLine(TitleRow, shortName);
  ui_.console().Present();
  for (const std::string& message : pool_.Messages(t)) ui::MessageBox(ui_, message, 2);

  std::vector<int64_t> hits;
  for (size_t b = 0;; ++b) {
    const std::optional<TableScan::Block> block = pool_.NextBlock(t, b, hits);
    if (!block) return;
    bool going = true;
    for (const int64_t record : hits) {
      going = RecordHit(static_cast<int>(t) + 1, record);
      if (!going) break;
    }
    // the keyboard once per block, also after a table's last one
    const bool escaped = going && Escaped();
    ShowBytes(block->scanned, block->last || !going || escaped);
    if (escaped) result_.end = ScanEnd::Escaped;
    if (escaped || !going || block->last) return;
  }
}

bool AllTablesScan::RecordHit(int tableIndex, int64_t recordNumber) {
  if (result_.hits.size() >= HitListSize) {
    ui::MessageBox(ui_, CounterExceededText, 2);
    result_.end = ScanEnd::Full;
    return false;
  }
  result_.hits.push_back({tableIndex, recordNumber});
  // the hit takes the slot the figure stood in: what stood there before is gone
  if (figureSlot_ == std::pair(ui_.logRow, ui_.logColumn)) figureSlot_.reset();
  ui::ColumnLog(ui_, platform::MessageNumber(recordNumber), HitRecordColour);
  return true;
}

void AllTablesScan::ShowBytes(int64_t scanned, bool always) {
  // a clock tick is 1/18.2 second: a fast scan shows its figure about 18 times a second
  const uint64_t tick = ui_.clock().Ticks();
  if (!always && shownTick_ == tick) return;
  shownTick_ = tick;
  platform::CellGrid& grid = ui_.screen().grid();
  const std::pair slot(ui_.logRow, ui_.logColumn);
  if (figureSlot_ != slot) {
    PutBackFigureSlot();
    figureSlot_ = slot;
    for (size_t i = 0; i < ByteFigureWidth; ++i) {
      const int column = slot.second + static_cast<int>(i);
      underFigure_[i] = {grid.Char(slot.first, column), grid.Attr(slot.first, column),
                         grid.Tag(slot.first, column)};
    }
  }
  std::string figure = std::to_string(scanned);
  if (figure.size() < ByteFigureWidth) figure.resize(ByteFigureWidth, ' ');
  ui_.screen().PutText(figure, slot.first, slot.second, ByteCountColour);
  ui_.console().Present();
}

void AllTablesScan::PutBackFigureSlot() {
  if (!figureSlot_) return;
  platform::CellGrid& grid = ui_.screen().grid();
  for (size_t i = 0; i < ByteFigureWidth; ++i) {
    const int column = figureSlot_->second + static_cast<int>(i);
    grid.Set(figureSlot_->first, column, underFigure_[i].ch, underFigure_[i].attr);
    grid.SetTag(figureSlot_->first, column, underFigure_[i].tag);
  }
  figureSlot_.reset();
}

}  // namespace

StreamFinder::StreamFinder(std::string_view text) : text_(text), probe_(ProbeOf(text)) {}

void StreamFinder::Reset() {
  carry_.clear();
  offset_ = 0;
}

bool StreamFinder::ScanBlock(const char* bytes, size_t count, const Found& found) {
  const size_t n = text_.size();
  if (n == 0 || count < n) return true;
  const size_t end = count - n + 1;
  for (size_t at = NextCandidate(bytes, 0, end, probe_); at < end;
       at = NextCandidate(bytes, at + 1, end, probe_)) {
    if (text_.At(bytes + at) && !found(offset_ + static_cast<int64_t>(at))) return false;
  }
  return true;
}

bool StreamFinder::Feed(const char* bytes, size_t count, const Found& found) {
  const size_t n = text_.size();
  if (n == 0) return true;
  bool going = true;
  // occurrences that begin in the carried bytes and end in this block
  if (!carry_.empty()) {
    std::string window = carry_;
    window.append(bytes, std::min(count, n - 1));
    const int64_t start = offset_ - static_cast<int64_t>(carry_.size());
    for (size_t s = 0; going && s < carry_.size() && s + n <= window.size(); ++s)
      if (text_.At(window.data() + s) && !found(start + static_cast<int64_t>(s))) going = false;
  }
  if (going) going = ScanBlock(bytes, count, found);
  // the stream's last n - 1 bytes: an occurrence not yet whole begins among them
  if (count >= n - 1) {
    carry_.assign(bytes + count - (n - 1), n - 1);
  } else {
    carry_.append(bytes, count);
    if (carry_.size() > n - 1) carry_.erase(0, carry_.size() - (n - 1));
  }
  offset_ += static_cast<int64_t>(count);
  return going;
}

ScanResult ScanAllTables(const SearchAllContext& context, std::string_view text) {
  if (text.empty()) return {};
  AllTablesScan scan(context, text);
  return scan.Run();
}

SearchAllOutcome SearchAllTables(const SearchAllContext& context, std::string& searchText) {
  ui::Ui& ui = context.ui;
  ui.screen().ScreenFrame(SearchAllLegend);
  ui::ResetColumnLog(ui);
  std::string value = searchText;
  if (value.size() < SearchTextWidth) value.resize(SearchTextWidth, ' ');
  // the text is for tables of every code page: any character may be typed
  const ui::InputAnswer answer =
      ui::InputBox(ui, SearchAllPrompt, value, 12, 20, {.page = platform::CodePage::Utf8});
  if (answer.escaped()) return {};
  // unlike the search of one table, the whole edited text counts, not only what lies
  // left of the cursor
  searchText = platform::Upper(platform::TrimRight(answer.text));
  if (searchText.empty()) return {};

  SearchAllOutcome outcome;
  outcome.scan = ScanAllTables(context, searchText);
  const std::string title =
      platform::MessageNumber(static_cast<int64_t>(outcome.scan.hits.size())) + " Found!";
  const ui::MenuChoice choice = ui::MenuBox(ui, ViewItems, title);
  outcome.view = choice.index == 1 && !outcome.scan.hits.empty();
  return outcome;
}

}  // namespace tabulon::query
