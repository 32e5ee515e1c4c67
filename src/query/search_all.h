#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "query/candidate_scan.h"
#include "query/record_pass.h"
#include "ui/ui.h"

namespace tabulon::query {

inline constexpr const char* SearchAllLegend = "Searching All Databases";
inline constexpr const char* SearchAllPrompt = "Search All DBF Records For:";
inline constexpr const char* CounterExceededText = "Counter Exceeded!";
inline constexpr const char* ViewItems = "View,Continue";
inline constexpr int HitListSize = 10000;
// The running list's attributes, fixed on colour and monochrome screens alike.
inline constexpr uint8_t TableNameColour = 29;
inline constexpr uint8_t HitRecordColour = 30;
inline constexpr uint8_t ByteCountColour = 31;

// A record where the text was found: the table's slot in the list (from 1) and the record
// holding the first byte of the occurrence.
struct TableHit {
  int tableIndex = 0;
  int64_t recordNumber = 0;
  bool operator==(const TableHit&) const = default;
};

// Finds a text in a stream of bytes handed over block by block, a-z of the stream taken as
// capitals: every occurrence, overlapping ones too, also those that run from one block
// into the next (the last bytes of a block are carried into the next). The text is taken
// as given, in capitals, and is not empty.
class StreamFinder {
 public:
  explicit StreamFinder(std::string_view text);

  // Called with the stream offset (from 0) where an occurrence begins; false stops.
  using Found = std::function<bool(int64_t streamOffset)>;
  // The occurrences that end within the bytes handed over so far and were not reported
  // before, in stream order. False when `found` stopped the search.
  bool Feed(const char* bytes, size_t count, const Found& found);
  // A new stream.
  void Reset();

 private:
  bool ScanBlock(const char* bytes, size_t count, const Found& found);

  FoldedText text_;
  Probe probe_;
  std::string carry_;
  int64_t offset_ = 0;  // bytes of the stream handed over before this block
};

// What the search over all tables works on.
struct SearchAllContext {
  ui::Ui& ui;
  const platform::Files& files;
  const std::string& directory;               // empty, or ending in "/"
  const std::vector<std::string>& fileNames;  // the listed tables, in list order
  size_t blockBytes = DefaultBlockBytes;
  // Tables searched at once, at most; 0: about one a core.
  unsigned workers = 0;
};

enum class ScanEnd {
  Finished,  // every table was searched
  Escaped,   // Esc between two blocks
  Full,      // a hit arrived while the list held 10,000 ("Counter Exceeded!")
};

struct ScanResult {
  std::vector<TableHit> hits;
  ScanEnd end = ScanEnd::Finished;
};

// Searches the record area of every table, in list order, to the end of its file, for the
// text (in capitals, not empty). Shows the running list from its current slot: each
// table's name up to its first "." (29), the record of each hit (30), the bytes searched
// so far (31, at most once a clock tick, the last figure of each table always, and the
// slot given back to what stood there when the table is done); a table that adds no hit
// gives its slot to the next. A table that cannot be opened or whose header cannot be
// read, and every disagreement of a file size with its header, is said in a two-second
// message, and the search goes on; a table whose header counts no record, or whose
// record length is 0, is not searched. Several occurrences in one record give one hit.
// The keyboard is polled once per block: Esc ends the search, other keys are kept, in order,
// for after it.
// Several workers search the tables ahead at once, each with a block buffer of its own;
// what is shown, found and said is exactly what a search of one table after another
// gives, Esc and a full list included.
ScanResult ScanAllTables(const SearchAllContext& context, std::string_view text);

struct SearchAllOutcome {
  ScanResult scan;
  bool view = false;  // View was chosen and there is a hit
};

// F5 in the File list and Alt-A in the browser: the frame, the prompt for the text (the
// whole edited text, trailing blanks removed, a-z in capitals, into searchText), the
// search, and "View,Continue" under the count found. Nothing is searched when the text is
// empty or the prompt was left with Esc.
SearchAllOutcome SearchAllTables(const SearchAllContext& context, std::string& searchText);

}  // namespace tabulon::query
