#include "query/search_all.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TABULON_SEARCH_X86 1
#endif

#include "dbf/code_page.h"
#include "dbf/format.h"
#include "dbf/table.h"
#include "platform/key_codes.h"
#include "platform/text.h"
#include "ui/menu_box.h"
#include "ui/prompts.h"

namespace tabulon::query {

namespace {

constexpr uint8_t LetterBit = 0x20;
constexpr size_t SearchTextWidth = 40;
constexpr size_t ByteFigureWidth = 9;
constexpr int TitleRow = 25;

// The first and the last byte of the text as a candidate must hold them: a byte b matches
// a text byte when (b | mask) == want, which for a letter A-Z takes either case and for
// every other byte only itself.
struct Probe {
  uint8_t first;
  uint8_t firstMask;
  uint8_t last;
  uint8_t lastMask;
  size_t lastAt;  // length of the text - 1
};

// The first position p in [from, end) whose first and last byte match; end when none.
// The bytes up to end - 1 + lastAt are readable.
using CandidateScan = size_t (*)(const char* bytes, size_t from, size_t end, const Probe& probe);

size_t NextCandidateScalar(const char* bytes, size_t from, size_t end, const Probe& probe) {
  for (; from < end; ++from) {
    if ((static_cast<uint8_t>(bytes[from]) | probe.firstMask) == probe.first &&
        (static_cast<uint8_t>(bytes[from + probe.lastAt]) | probe.lastMask) == probe.last)
      return from;
  }
  return end;
}

#if defined(TABULON_SEARCH_X86)

size_t NextCandidateSse2(const char* bytes, size_t from, size_t end, const Probe& probe) {
  const __m128i first = _mm_set1_epi8(static_cast<char>(probe.first));
  const __m128i firstMask = _mm_set1_epi8(static_cast<char>(probe.firstMask));
  const __m128i last = _mm_set1_epi8(static_cast<char>(probe.last));
  const __m128i lastMask = _mm_set1_epi8(static_cast<char>(probe.lastMask));
  for (; from + 16 <= end; from += 16) {
    const __m128i head =
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from)), firstMask);
    const __m128i tail = _mm_or_si128(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from + probe.lastAt)), lastMask);
    const int hits =
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(head, first), _mm_cmpeq_epi8(tail, last)));
    if (hits != 0) return from + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
  }
  return NextCandidateScalar(bytes, from, end, probe);
}

__attribute__((target("avx2"))) size_t NextCandidateAvx2(const char* bytes, size_t from, size_t end,
                                                         const Probe& probe) {
  const __m256i first = _mm256_set1_epi8(static_cast<char>(probe.first));
  const __m256i firstMask = _mm256_set1_epi8(static_cast<char>(probe.firstMask));
  const __m256i last = _mm256_set1_epi8(static_cast<char>(probe.last));
  const __m256i lastMask = _mm256_set1_epi8(static_cast<char>(probe.lastMask));
  for (; from + 32 <= end; from += 32) {
    const __m256i head = _mm256_or_si256(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + from)), firstMask);
    const __m256i tail = _mm256_or_si256(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + from + probe.lastAt)),
        lastMask);
    const unsigned hits = static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(head, first), _mm256_cmpeq_epi8(tail, last))));
    if (hits != 0) return from + static_cast<size_t>(__builtin_ctz(hits));
  }
  return NextCandidateSse2(bytes, from, end, probe);
}

CandidateScan ChooseCandidateScan() {
  // the processor's features are read once here, whenever the first search runs
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? NextCandidateAvx2 : NextCandidateSse2;
}

#else

CandidateScan ChooseCandidateScan() {
  return NextCandidateScalar;
}

#endif

uint8_t MaskOf(char c) {
  return c >= 'A' && c <= 'Z' ? LetterBit : 0;
}

// One run of the search over the listed tables.
class AllTablesScan {
 public:
  AllTablesScan(const SearchAllContext& context, std::string_view text)
      : c_(context),
        ui_(context.ui),
        text_(text),
        finder_(text),
        block_(std::max<size_t>(context.blockBytes, 1)) {}

  ScanResult Run();

 private:
  void SearchTable(int tableIndex, const std::string& name);
  void ScanRecords(platform::File& file, int tableIndex, const dbf::Table& table);
  bool RecordHit(int tableIndex, int64_t recordNumber);
  void ShowBytes(int64_t scanned, bool always);

  const SearchAllContext& c_;
  ui::Ui& ui_;
  const std::string text_;  // as typed: the program's own text, CP437
  StreamFinder finder_;
  std::vector<char> block_;
  ScanResult result_;
  std::optional<uint64_t> shownTick_;
};

ScanResult AllTablesScan::Run() {
  for (size_t i = 0; i < c_.fileNames.size() && result_.end == ScanEnd::Finished; ++i) {
    const int row = ui_.logRow;
    const int column = ui_.logColumn;
    const size_t hitsBefore = result_.hits.size();
    SearchTable(static_cast<int>(i) + 1, c_.fileNames[i]);
    // a table without hits gives its slot to the next one's name
    if (result_.hits.size() == hitsBefore) {
      ui_.logRow = row;
      ui_.logColumn = column;
    }
  }
  return std::move(result_);
}

void AllTablesScan::SearchTable(int tableIndex, const std::string& name) {
  const std::string shortName = platform::BaseName(name);
  ui::ColumnLog(ui_, shortName, TableNameColour);
  ui_.screen().StatusLine(TitleRow, shortName);
  ui_.console().Present();

  // the name is opened as it stands: blanks, quotes, commas and the like are part of it
  const std::string path = c_.directory + name;
  std::optional<platform::File> file = c_.files.Open(path, platform::OpenMode::Read);
  if (!file) {
    ui::MessageBox(ui_, "Open Error On: " + path, 2);
    return;
  }
  dbf::Table table;
  table.path = path;
  if (file->ReadAt(0, table.header.bytes.data(), dbf::HeaderSize) != dbf::HeaderSize) {
    ui::MessageBox(ui_, "Read Error On Header: " + path, 2);
    return;
  }
  if (table.header.recordCount() <= 0) return;
  for (const std::string& message : dbf::CheckFileSize(*file, table, name))
    ui::MessageBox(ui_, message, 2);
  // without a record length no byte can be given a record; the size check has said so
  if (table.header.recordLength() == 0) return;
  // each table is searched for the text as its own code page stores it; a text that page
  // cannot hold is in none of its records
  const platform::CodePage page = dbf::FindTableCodePage(c_.files, path, table.header).page;
  const std::optional<std::string> stored = platform::FromUtf8(text_, page);
  if (!stored) return;
  finder_ = StreamFinder(*stored);
  ScanRecords(*file, tableIndex, table);
}

void AllTablesScan::ScanRecords(platform::File& file, int tableIndex, const dbf::Table& table) {
  const int64_t recordLength = table.header.recordLength();
  int64_t fileOffset = table.header.headerLength();
  int64_t scanned = 0;
  finder_.Reset();
  const auto blockBytes = static_cast<int64_t>(block_.size());
  // the record area to the end of the file, not only the counted records: an end-of-file
  // marker and stray bytes after the last record are searched too
  for (;;) {
    const int64_t got = file.ReadAt(fileOffset, block_.data(), blockBytes);
    if (got < 0) break;
    const bool going =
        finder_.Feed(block_.data(), static_cast<size_t>(got), [&](int64_t streamOffset) {
          return RecordHit(tableIndex, streamOffset / recordLength + 1);
        });
    scanned += got;
    fileOffset += got;
    const bool last = !going || got < blockBytes;
    // the keyboard once per block, also after a table's last one
    const bool escaped = going && ui_.GetKey() == KeyEsc;
    ShowBytes(scanned, last || escaped);
    if (escaped) {
      result_.end = ScanEnd::Escaped;
      break;
    }
    if (last) break;
  }
}

bool AllTablesScan::RecordHit(int tableIndex, int64_t recordNumber) {
  const TableHit hit{tableIndex, recordNumber};
  if (!result_.hits.empty() && result_.hits.back() == hit) return true;
  if (result_.hits.size() >= HitListSize) {
    ui::MessageBox(ui_, CounterExceededText, 2);
    result_.end = ScanEnd::Full;
    return false;
  }
  result_.hits.push_back(hit);
  ui::ColumnLog(ui_, platform::MessageNumber(hit.recordNumber), HitRecordColour);
  return true;
}

void AllTablesScan::ShowBytes(int64_t scanned, bool always) {
  // a clock tick is 1/18.2 second: a fast scan shows its figure about 18 times a second
  const uint64_t tick = ui_.clock().Ticks();
  if (!always && shownTick_ == tick) return;
  shownTick_ = tick;
  std::string figure = std::to_string(scanned);
  if (figure.size() < ByteFigureWidth) figure.resize(ByteFigureWidth, ' ');
  ui_.screen().PutText(figure, ui_.logRow, ui_.logColumn, ByteCountColour);
  ui_.console().Present();
}

}  // namespace

StreamFinder::StreamFinder(std::string_view text) : want_(text), mask_(text.size(), '\0') {
  for (size_t i = 0; i < want_.size(); ++i) {
    mask_[i] = static_cast<char>(MaskOf(want_[i]));
    want_[i] = static_cast<char>(static_cast<uint8_t>(want_[i]) | static_cast<uint8_t>(mask_[i]));
  }
}

void StreamFinder::Reset() {
  carry_.clear();
  offset_ = 0;
}

bool StreamFinder::Matches(const char* at) const {
  for (size_t i = 0; i < want_.size(); ++i)
    if ((static_cast<uint8_t>(at[i]) | static_cast<uint8_t>(mask_[i])) !=
        static_cast<uint8_t>(want_[i]))
      return false;
  return true;
}

bool StreamFinder::ScanBlock(const char* bytes, size_t count, const Found& found) {
  const size_t n = want_.size();
  if (n == 0 || count < n) return true;
  const Probe probe{static_cast<uint8_t>(want_[0]), static_cast<uint8_t>(mask_[0]),
                    static_cast<uint8_t>(want_[n - 1]), static_cast<uint8_t>(mask_[n - 1]), n - 1};
  // chosen at the first use, not among the static constructors: a search may run in one
  static const CandidateScan NextCandidate = ChooseCandidateScan();
  const size_t end = count - n + 1;
  for (size_t at = NextCandidate(bytes, 0, end, probe); at < end;
       at = NextCandidate(bytes, at + 1, end, probe)) {
    if (Matches(bytes + at) && !found(offset_ + static_cast<int64_t>(at))) return false;
  }
  return true;
}

bool StreamFinder::Feed(const char* bytes, size_t count, const Found& found) {
  const size_t n = want_.size();
  if (n == 0) return true;
  bool going = true;
  // occurrences that begin in the carried bytes and end in this block
  if (!carry_.empty()) {
    std::string window = carry_;
    window.append(bytes, std::min(count, n - 1));
    const int64_t start = offset_ - static_cast<int64_t>(carry_.size());
    for (size_t s = 0; going && s < carry_.size() && s + n <= window.size(); ++s)
      if (Matches(window.data() + s) && !found(start + static_cast<int64_t>(s))) going = false;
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
