#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dbf/table.h"
#include "query/record_pass.h"
#include "ui/ui.h"

namespace tabulon::query {

// A text looked for in whole records, as one run of bytes across the fields and the
// flag, with a-z of the record folded to capitals.
class TextFinder {
 public:
  // The text is taken as given: the search text is held in capitals already.
  explicit TextFinder(std::string_view text) : text_(text) {}

  // The hit position P: where the text first occurs in the folded record, from 1 (the
  // flag being 1); 0 when it does not occur. The empty text occurs at 1 of every record.
  int HitPosition(std::string_view record) const;

 private:
  std::string text_;
};

struct SearchResult {
  PassEnd end = PassEnd::Finished;  // Stopped: a hit
  int64_t hitRecord = 0;            // 0 without a hit
  int hitPosition = 0;
  bool readFailed = false;
  bool found() const { return hitRecord > 0; }
};

// The searches of one table: a Record pass in search mode from record first up to last,
// or down from first to last, ending at the first record holding the text.
SearchResult SearchForward(ui::Ui& ui, dbf::Table& table, std::string_view text, int64_t first,
                           int64_t last, size_t blockBytes = DefaultBlockBytes);
SearchResult SearchBackward(ui::Ui& ui, dbf::Table& table, std::string_view text, int64_t first,
                            int64_t last, size_t blockBytes = DefaultBlockBytes);

// The field a hit at position P falls in: the first of the fields firstField..lastField
// whose bytes, with the one byte just before them, hold P; 0 when none of them does.
int HitField(const dbf::Table& table, int position, int firstField, int lastField);

// searchText + " Not Found!"
std::string NotFoundText(std::string_view text);

}  // namespace tabulon::query
