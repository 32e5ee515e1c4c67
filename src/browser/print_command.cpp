/*
 * Prints from whichever view is showing, reading records through the browser itself, then has the
 * screen redrawn whatever became of the printout.
 */
#include "browser/print_command.h"

#include "browser/browse_grid.h"
#include "output/record_printout.h"

namespace tabulon::browser {

Next PrintRecords(Browser& browser) {
  BrowserState& state = browser.state;
  if (!state.fieldView) {
    // Taken before the two lines below move the page, since top record and cursor row together
    // place it: with record 10 on row 2 and the cursor on row 5, record 13 becomes the top one.
    state.currentRecord = browser.RecordUnderCursor();
    state.topRecord = state.currentRecord;
    state.cursorRow = FirstRecordRow;
  }
  const output::PrintContext context{.ui = browser.ui,
                                     .files = browser.shared.files,
                                     .printer = browser.shared.printer,
                                     .tablePath = browser.table.path};
  // Holds the browser by reference, so it must not be kept beyond this call.
  const output::RecordReader read = [&browser](int64_t n) { return browser.ReadRecord(n); };
  if (state.fieldView) {
    // The form is printed from the lines laid out for the screen, so gridLines and lastFormLine
    // must still match this table.
    output::PrintForm(context, {state.gridLines, state.lastFormLine}, browser.table,
                      state.currentRecord, read);
  } else {
    output::PrintList(context, browser.table, read);
  }
  // the printout has read other records into the buffer
  browser.BufferHolds(0);
  return Next::Redisplay();
}

}  // namespace tabulon::browser
