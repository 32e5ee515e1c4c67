#include "browser/query_commands.h"

#include <algorithm>
#include <optional>
#include <string>

#include "browser/browse_grid.h"
#include "dbf/record_access.h"
#include "platform/key_codes.h"
#include "platform/text.h"
#include "query/count_delete.h"
#include "query/extract.h"
#include "query/search.h"
#include "ui/prompts.h"

namespace tabulon::browser {

namespace {

constexpr int SearchFieldWidth = 40;

// What a pass keeps of the browser, to show the same records again when it ends
// without moving the browser.
struct SavedView {
  int64_t topRecord;
  int cursorRow;
  int64_t currentRecord;
};

// The record the command starts from: in the list view the one under the cursor.
int64_t CurrentRecord(Browser& b) {
  if (!b.state.fieldView) b.state.currentRecord = b.RecordUnderCursor();
  return b.state.currentRecord;
}

SavedView SaveView(Browser& b) {
  CurrentRecord(b);
  return {b.state.topRecord, b.state.cursorRow, b.state.currentRecord};
}

// The view saved at the start made current again. After a pass in which a record could
// not be read the browser is left.
Next RestoreView(Browser& b, const SavedView& view, bool readFailed) {
  b.state.topRecord = view.topRecord;
  b.state.cursorRow = view.cursorRow;
  b.state.currentRecord = view.currentRecord;
  // the pass may have written the flag of the record the buffer holds
  b.BufferHolds(0);
  if (readFailed) {
    b.ReadRecord(b.state.currentRecord);
    return Next::End();
  }
  return Next::Redisplay();
}

Next ShowHit(Browser& b, const query::SearchResult& hit, bool forward) {
  BrowserState& state = b.state;
  const int64_t k = hit.hitRecord;
  state.currentRecord = k;
  if (!state.fieldView && state.currentField >= state.firstVisibleField &&
      state.currentField <= state.lastVisibleField)
    UnmarkCurrentCell(b.screen, state, b.table);
  if (const int f = query::HitField(b.table, hit.hitPosition, state.firstVisibleField,
                                    state.lastVisibleField);
      f > 0)
    state.currentField = f;
  b.BufferHolds(0);
  if (state.fieldView) return hit.readFailed ? Next::End() : Next::Redisplay();

  const int64_t offPage = k - state.topRecord;
  const bool pageStays = forward ? offPage < PageRecords - 1 : k > state.topRecord;
  if (pageStays) {
    // the hit is on the page: only the cursor moves, and the browser stays also after a
    // read failure
    state.cursorRow = static_cast<int>(offPage) + FirstRecordRow;
    MarkCurrentCell(b.screen, state, b.table);
    return Next::Wait();
  }
  const int64_t count = b.recordCount();
  state.topRecord = k;
  state.cursorRow = FirstRecordRow;
  if (k + PageRecords > count) {
    state.topRecord = std::max<int64_t>(1, count - (PageRecords - 1));
    state.cursorRow = static_cast<int>(k - state.topRecord) + FirstRecordRow;
  }
  return hit.readFailed ? Next::End() : Next::Redisplay();
}

Next Searched(Browser& b, const SavedView& view, const query::SearchResult& result, bool forward) {
  if (result.found()) return ShowHit(b, result, forward);
  ui::MessageBox(b.ui, query::NotFoundText(b.shared.searchText), 1, platform::CodePage::Utf8);
  return RestoreView(b, view, result.readFailed);
}

Next SearchForward(Browser& b) {
  // an empty search text finds nothing to look for: nothing happens
  if (b.shared.searchText.empty()) return Next::Wait();
  const SavedView view = SaveView(b);
  // to the last record the file holds now
  dbf::RereadCount(b.table);
  const query::SearchResult result = query::SearchForward(b.ui, b.table, b.shared.searchText,
                                                          view.currentRecord + 1, b.recordCount());
  return Searched(b, view, result, true);
}

}  // namespace

Next CountDeleteUndeleteCommand(Browser& b, int, bool) {
  const SavedView view = SaveView(b);
  const query::PassResult result =
      query::CountDeleteUndelete({.ui = b.ui, .table = b.table, .undo = b.shared.undo});
  return RestoreView(b, view, result.readFailed);
}

Next ExtractCommand(Browser& b, int, bool) {
  const SavedView view = SaveView(b);
  const query::QueryContext query{.ui = b.ui, .table = b.table, .undo = b.shared.undo};
  const std::optional<query::ExtractOutcome> outcome =
      query::Extract({.query = query, .files = b.shared.files});
  if (!outcome) return Next::Redisplay();
  // the directory has a new file: the File list reads it again
  b.filesChanged = true;
  return RestoreView(b, view, outcome->pass.readFailed);
}

Next SearchCommand(Browser& b, int, bool) {
  // The text is held as UTF-8 for every table and typed in this table's code page; one the
  // page cannot hold is not offered.
  const platform::CodePage page = b.table.codePage;
  std::string shown = platform::FromUtf8(b.shared.searchText, page).value_or(std::string());
  shown.resize(std::max(shown.size(), static_cast<size_t>(SearchFieldWidth)), ' ');
  const ui::InputAnswer answer = ui::InputBox(b.ui, "Search For:", shown, 12, 20, {.page = page});
  if (answer.escaped()) return Next::Wait();
  // only what lies left of the cursor: Enter at once takes nothing of the old text, and
  // an empty text does nothing
  const std::string typed = platform::Upper(
      std::string_view(answer.text).substr(0, static_cast<size_t>(answer.cursor - 1)));
  if (typed.empty()) return Next::Wait();
  b.shared.searchText = platform::DecodeTableText(typed, page);
  return SearchForward(b);
}

Next SearchNextCommand(Browser& b, int, bool) {
  return SearchForward(b);
}

Next SearchPrevCommand(Browser& b, int, bool fromMenu) {
  if (CurrentRecord(b) <= 1) return b.NoCommand(fromMenu);
  if (b.shared.searchText.empty()) return Next::Wait();
  const SavedView view = SaveView(b);
  dbf::RereadCount(b.table);
  const query::SearchResult result =
      query::SearchBackward(b.ui, b.table, b.shared.searchText, view.currentRecord - 1, 1);
  return Searched(b, view, result, false);
}

}  // namespace tabulon::browser
