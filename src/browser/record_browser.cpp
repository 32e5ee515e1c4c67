/*
 * Runs the record browser as a loop in Run that acts on one Next value at a time: show the page,
 * wait for a key, dispatch a key, or end. Keys are looked up in CommandTable, which also supplies
 * the Options menu, so a menu choice is dispatched as its key and reaches the same action. The
 * list view works out the current record from the top record and the cursor row, while the field
 * view holds it directly. The table has one record buffer, and bufferRecord_ says which record is
 * in it, 0 meaning none that may be relied on. Code that changes the buffer or the visible fields
 * must keep that number and the layout in step.
 */
#include "browser/record_browser.h"

#include <algorithm>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "browser/memo_view.h"
#include "browser/print_command.h"
#include "browser/query_commands.h"
#include "browser/record_functions.h"
#include "browser/search_all_command.h"
#include "dbf/format.h"
#include "dbf/record_access.h"
#include "platform/key_codes.h"
#include "platform/text.h"
#include "ui/menu_box.h"
#include "ui/prompts.h"

namespace tabulon::browser {

namespace {

using Menu = Command::Menu;

// The rows of the Options menu come first, in its order. A row without an action lists
// its key in the menu, but the key, like every key without a command, opens the menu.
constexpr Command CommandTable[] = {
    {"List", KeyF3, Menu::FieldView, [](Browser& b, int, bool) { return b.SwitchView(); }},
    {"Field", KeyF3, Menu::ListView, [](Browser& b, int, bool) { return b.SwitchView(); }},
    {"ReSize Field<->", KeyF4, Menu::ListView,
     [](Browser& b, int, bool) { return b.ResizeColumn(); }},
    {"recorD Functions", KeyF5, Menu::Both,
     [](Browser& b, int, bool) { return RecordFunctions(b); }},
    {"prinT", KeyF9, Menu::Both, [](Browser& b, int, bool) { return PrintRecords(b); }},
    {"Count/Del/UnDel", KeyAltC, Menu::Both,
     [](Browser& b, int key, bool fromMenu) {
       return CountDeleteUndeleteCommand(b, key, fromMenu);
     }},
    {"Extract", KeyAltE, Menu::Both, ExtractCommand},
    {"Go Record", KeyAltG, Menu::Both, [](Browser& b, int, bool) { return b.GoToRecord(); }},
    {"Search", KeyAltS, Menu::Both,
     [](Browser& b, int key, bool fromMenu) { return SearchCommand(b, key, fromMenu); }},
    {"search Next", KeyAltN, Menu::Both,
     [](Browser& b, int key, bool fromMenu) { return SearchNextCommand(b, key, fromMenu); }},
    {"search Prev", KeyAltP, Menu::Both,
     [](Browser& b, int key, bool fromMenu) { return SearchPrevCommand(b, key, fromMenu); }},
    {"search All", KeyAltA, Menu::Both, SearchAllCommand},
    {"show Offset", KeyAltO, Menu::Both, [](Browser& b, int, bool) { return ShowFieldOffset(b); }},
    {"Hex View", KeyAltH, Menu::Both,
     [](Browser& b, int, bool) { return ShowFieldCodes(b, true); }},
    {"ascii View", KeyAltV, Menu::Both,
     [](Browser& b, int, bool) { return ShowFieldCodes(b, false); }},
    {"Memo", KeyAltM, Menu::Both, [](Browser& b, int, bool) { return ShowMemo(b); }},
    {"Keys", KeyAltK, Menu::Both, [](Browser& b, int, bool) { return b.KeyFields(); }},
    {"Undo", KeyAltU, Menu::Both, [](Browser& b, int, bool) { return b.Undo(); }},
    {"Language", KeyAltL, Menu::Both,
     [](Browser& b, int, bool) {
       // The layout and frame are renewed only when ChooseCodePage returns true, and in that
       // order; the records are shown again in both cases.
       if (ChooseCodePage(b.ui, b.table, b.state)) {
         RelayoutForCodePage(b.state, b.table);
         DrawFrame(b.screen, b.state);
       }
       return Next::Redisplay();
     }},
    {"cursor keys Navigate", 0, Menu::Both,
     [](Browser& b, int, bool) { return b.NavigationMenu(); }},

    {"", KeyUp, Menu::None, [](Browser& b, int, bool fromMenu) { return b.Up(fromMenu); }},
    {"", KeyDown, Menu::None, [](Browser& b, int, bool fromMenu) { return b.Down(fromMenu); }},
    {"", KeyPgUp, Menu::None, [](Browser& b, int, bool) { return b.PageUp(); }},
    {"", KeyPgDn, Menu::None, [](Browser& b, int, bool) { return b.PageDown(); }},
    {"", KeyHome, Menu::None, [](Browser& b, int, bool) { return b.FirstRecord(); }},
    {"", KeyCtrlHome, Menu::None, [](Browser& b, int, bool) { return b.FirstRecord(); }},
    {"", KeyEnd, Menu::None, [](Browser& b, int, bool) { return b.LastRecord(); }},
    {"", KeyCtrlEnd, Menu::None, [](Browser& b, int, bool) { return b.LastRecord(); }},
    {"", KeyTab, Menu::None, [](Browser& b, int, bool) { return b.Tab(); }},
    {"", KeyShiftTab, Menu::None, [](Browser& b, int, bool) { return b.ShiftTab(); }},
    {"", KeyRight, Menu::None, [](Browser& b, int, bool fromMenu) { return b.Right(fromMenu); }},
    {"", KeyLeft, Menu::None, [](Browser& b, int, bool fromMenu) { return b.Left(fromMenu); }},
    {"", KeyCtrlRight, Menu::None, [](Browser& b, int, bool) { return b.CtrlRight(); }},
    {"", KeyCtrlLeft, Menu::None, [](Browser& b, int, bool) { return b.CtrlLeft(); }},
    {"", KeyF1, Menu::None, [](Browser& b, int, bool) { return b.OptionsMenu(); }},
    {"", KeyEnter, Menu::None, [](Browser& b, int key, bool) { return EditCurrentField(b, key); }},
    {"", KeyDel, Menu::None, [](Browser& b, int, bool) { return SwitchDeletionFlag(b); }},
    {"", KeyCtrlZ, Menu::None, [](Browser& b, int, bool) { return b.Undo(); }},
    {"", KeyEsc, Menu::None, [](Browser&, int, bool) { return Next::End(); }},
    {"", KeyCtrlPgUp, Menu::None,
     [](Browser&, int, bool) { return Next::End(BrowserExit::Kind::PreviousHit); }},
    {"", KeyCtrlPgDn, Menu::None,
     [](Browser&, int, bool) { return Next::End(BrowserExit::Kind::NextHit); }},
};

// NavigationMenu turns the choice's index straight into a position here, so labels and keys must
// stay paired. Key 0 marks a label that only informs: choosing it goes back to waiting.
constexpr NavigationItem NavigationTable[] = {
    {"Home=First", KeyHome}, {"End=Last", KeyEnd}, {"pgUp", KeyPgUp},
    {"pgDn", KeyPgDn},       {"Ctrl-><-", 0},      {"->\x18\x19<-", 0},
};

// Menu::None matches neither view, so such a command has a key but no row in a menu.
bool InView(Menu menu, bool fieldView) {
  return menu == Menu::Both || menu == (fieldView ? Menu::FieldView : Menu::ListView);
}

// The rows of the view's Options menu, in order.
std::vector<const Command*> MenuRows(bool fieldView) {
  std::vector<const Command*> rows;
  for (const Command& command : CommandTable)
    if (InView(command.menu, fieldView)) rows.push_back(&command);
  return rows;
}

// The view is part of the lookup because F3 has two rows, one for each view. F4 is a list view row
// only, so in the field view it finds nothing here. Commands with Menu::None answer in both views.
// The first match wins, so a second row with the same key and view would never be reached.
const Command* CommandFor(int key, bool fieldView) {
  for (const Command& command : CommandTable)
    if (command.key == key && (command.menu == Menu::None || InView(command.menu, fieldView)))
      return &command;
  return nullptr;
}

}  // namespace

std::span<const Command> Commands() {
  return CommandTable;
}

std::span<const NavigationItem> NavigationItems() {
  return NavigationTable;
}

// Items are joined in the order MenuRows gives, and OptionsMenu relies on that to turn an index
// back into a row.
std::string OptionsItems(bool fieldView) {
  std::string items;
  for (const Command* row : MenuRows(fieldView)) {
    if (!items.empty()) items += ',';
    items += ui::LabelledItem(row->name, row->key);
  }
  return items;
}

Browser::Browser(const BrowserContext& caller, const BrowserStart& start)
    : context(caller),
      shared(context.shared),
      state(caller.shared.state),
      table(caller.table),
      ui(caller.shared.ui),
      screen(caller.shared.ui.screen()),
      startRecord_(start.startRecord) {
  // A mark text replaces the search text in the shared state, so the search commands find it
  // there. An empty one leaves both the search text and the hit marking as they were.
  if (!start.markText.empty()) {
    shared.searchText = start.markText;
    state.showingSearchHits = true;
  }
}

// A failed read sets bufferRecord_ to 0, because the buffer may no longer match the record it held
// before. Records count from 1, so 0 matches none of them and the next LoadCurrentRecord reads
// again.
bool Browser::ReadRecord(int64_t recordNumber) {
  const bool read = ReadRecordReported(ui, table, recordNumber, state.unreadRecord) == 0;
  bufferRecord_ = read ? recordNumber : 0;
  return read;
}

// In the list view the current record is first brought up to date from the cursor and is always
// read, since showing the page leaves the buffer on some other record. The field view reads only
// when the buffer holds a different record.
bool Browser::LoadCurrentRecord() {
  if (!state.fieldView) {
    state.currentRecord = RecordUnderCursor();
    return ReadRecord(state.currentRecord);
  }
  return bufferRecord_ == state.currentRecord || ReadRecord(state.currentRecord);
}

// The last field may become the first one shown, but scrolling never goes beyond it.
bool Browser::CanScrollRight() const {
  return state.firstVisibleField < fieldCount();
}

void Browser::ScrollRight() {
  if (!CanScrollRight()) return;
  ++state.firstVisibleField;
  // The scroll column counts the grid columns hidden on the left: a first visible field at grid
  // column 15 gives 14. It must change together with firstVisibleField, before the frame is drawn.
  state.scrollColumn = table.field(state.firstVisibleField).gridColumn() - 1;
  DrawFrame(screen, state);
}

void Browser::ScrollLeft() {
  if (state.firstVisibleField <= 1) return;
  --state.firstVisibleField;
  state.scrollColumn = table.field(state.firstVisibleField).gridColumn() - 1;
  DrawFrame(screen, state);
}

bool Browser::ShowPage() {
  // The visible fields follow the frame even when the record cannot be read.
  FixVisibleFields(state, table);
  // The record that heads the page has to be in the buffer before ShowRecords runs. When it cannot
  // be read, nothing is painted and the caller gets false.
  if (!ReadRecord(state.fieldView ? state.currentRecord : state.topRecord)) return false;
  ShowRecords(context);
  // The list view has read the records after the first into the buffer.
  if (!state.fieldView) bufferRecord_ = 0;
  return true;
}

// A page that could not be read still leads to a wait, so an unreadable record cannot keep the
// loop redrawing; the user can move away from it.
Next Browser::Redisplay() {
  ShowPage();
  return Next::Wait();
}

int Browser::ReadKey() {
  // Every key typed ahead is dispatched in its turn, extended keys too: a key the user
  // pressed is never lost, nor does a later one act where the earlier one should have.
  const int typedAhead = ui.GetKey();
  if (typedAhead != 0) return typedAhead;
  const uint8_t accent = ui.colours().accent;
  // The callback paints the time of day while no key is there.
  return ui.WaitKey(
      [&] { screen.PutText(ui.clock().TimeOfDay(), StatusRow, ClockColumn, accent); });
}

// True means that row 25 was overwritten, which tells WaitForKey to put its own text back. A null
// pointer, like an empty list, says nothing and returns false.
bool SayNewlyStale(ui::Ui& ui, index::StaleIndexes* stale) {
  if (stale == nullptr) return false;
  const std::vector<std::string> news = stale->TakeNewlyStale();
  for (const std::string& path : news) {
    const std::string text =
        platform::FileNamePart(path) + " Now Out Of Step - Reindex On Structure Screen";
    ui.screen().StatusLine(StatusRow, text, platform::CodePage::Utf8);
    ui.Pause(text, 2);
  }
  return !news.empty();
}

// The flag protects the text through the next WaitForKey, which would otherwise paint the list's
// status line over it.
void Browser::ShowOnStatusLine(std::string_view text) {
  screen.StatusLine(StatusRow, text);
  keepStatusLine_ = true;
}

Next Browser::WaitForKey() {
  // an index the command put out of step is said first; then the message row 25 held
  // stands again, or the status line with its mark
  if (keepStatusLine_) screen.SaveWindow(StatusRow, 1, StatusRow, ScreenColumns);
  const bool said = SayNewlyStale(ui, shared.staleIndexes);
  // The window is restored under the same flag that saved it, and nothing in between changes the
  // flag, so the two calls stay paired.
  if (keepStatusLine_)
    screen.RestoreWindow();
  else if (said && state.fieldView)
    FieldStatusLine(context, state.currentRecord, StateWord(table));
  // Up, Down and the tabs move the list cursor without touching currentRecord, so it is brought up
  // to date here, before a key can act on it.
  if (!state.fieldView) {
    state.currentRecord = RecordUnderCursor();
    if (!keepStatusLine_) ListStatusLine(context);
  }
  // Cleared on each wait, so a message lasts until the next key and no longer.
  keepStatusLine_ = false;
  return Next::As(ReadKey());
}

// A menu choice that leads to no command goes back to waiting; opening the menu again would trap
// the user in it.
Next Browser::NoCommand(bool fromMenu) {
  return fromMenu ? Next::Wait() : OptionsMenu();
}

Next Browser::Up(bool fromMenu) {
  if (state.fieldView) {
    // A form that does not fill the scrolling lines, or one already at its top, has nothing to
    // scroll, so Up goes to the previous field instead.
    if (state.lastFormLine < ScrollingFormLines || state.firstVisibleField == 1)
      return Next::As(KeyShiftTab, fromMenu);
    --state.formScroll;
    DrawFrame(screen, state);
    return Next::Redisplay();
  }
  // Within the page only the two cells are repainted and no record is read. The old cell must be
  // unmarked while the state still points at it.
  if (state.cursorRow > FirstRecordRow) {
    UnmarkCurrentCell(screen, state, table);
    --state.cursorRow;
    MarkCurrentCell(screen, state, table);
    return Next::Wait();
  }
  if (state.topRecord > 1) {
    --state.topRecord;
    return Next::Redisplay();
  }
  return Next::Wait();
}

Next Browser::Down(bool fromMenu) {
  if (state.fieldView) {
    if (state.lastFormLine < ScrollingFormLines) return Next::As(KeyTab, fromMenu);
    if (fieldCount() >= 1 && 2 * state.formScroll + 2 < table.field(fieldCount()).gridLine() - 1) {
      ++state.formScroll;
      DrawFrame(screen, state);
    }
    return Next::Redisplay();
  }
  // The second test stops the cursor at the last record when the page is not full.
  if (state.cursorRow < LastRecordRow && RecordUnderCursor() < recordCount()) {
    UnmarkCurrentCell(screen, state, table);
    ++state.cursorRow;
    MarkCurrentCell(screen, state, table);
    return Next::Wait();
  }
  if (state.topRecord + PageRecords - 1 < recordCount()) {
    ++state.topRecord;
    return Next::Redisplay();
  }
  return Next::Wait();
}

Next Browser::PageUp() {
  if (state.fieldView) {
    if (state.currentRecord <= 1) return Next::Wait();
    --state.currentRecord;
    return Next::Redisplay();
  }
  if (state.topRecord <= 1) return Next::Wait();
  // Near the start the page stops at record 1: if a page held 20 records, a top record of 15 would
  // give -5 and become 1.
  state.topRecord = std::max<int64_t>(1, state.topRecord - PageRecords);
  DrawFrame(screen, state);
  return Next::Redisplay();
}

Next Browser::PageDown() {
  const int64_t count = recordCount();
  if (state.fieldView) {
    if (state.currentRecord >= count) return Next::Wait();
    ++state.currentRecord;
    return Next::Redisplay();
  }
  // PgDn goes on whenever a record lies below the page, also the 23rd of 23.
  if (state.topRecord + PageRecords - 1 >= count) return Next::Wait();
  state.topRecord += PageRecords;
  // A last page that would be short is pulled back to a full one. With 50 records and pages of 20,
  // the top goes from 1 to 21, then to 41, which becomes 31 and shows 31 to 50. The test above
  // then ends paging, as 31 + 19 reaches 50. A table shorter than a page starts at 1.
  if (state.topRecord + PageRecords > count)
    state.topRecord = std::max<int64_t>(1, count - (PageRecords - 1));
  DrawFrame(screen, state);
  return Next::Redisplay();
}

Next Browser::Tab() {
  // Unmarking comes first because it finds the cell through the state that the next lines change.
  UnmarkCurrentCell(screen, state, table);
  if (state.fieldView) {
    // The field view cycles through the visible fields of one record. A current field that has
    // scrolled out of sight comes back in at the first visible one.
    if (state.currentField >= state.firstVisibleField &&
        state.currentField <= state.lastVisibleField)
      state.currentField = state.currentField < state.lastVisibleField ? state.currentField + 1
                                                                       : state.firstVisibleField;
    else
      state.currentField = state.firstVisibleField;
  } else if (++state.currentField > state.lastVisibleField) {
    state.currentField = state.firstVisibleField;
    // Past the last visible field the list goes on in the next row, or in the top row again after
    // the last record or the last row of the page.
    if (state.cursorRow < LastRecordRow && RecordUnderCursor() < recordCount())
      ++state.cursorRow;
    else
      state.cursorRow = FirstRecordRow;
  }
  MarkCurrentCell(screen, state, table);
  return Next::Wait();
}

Next Browser::ShiftTab() {
  UnmarkCurrentCell(screen, state, table);
  --state.currentField;
  if (state.currentField < state.firstVisibleField || state.currentField > state.lastVisibleField) {
    state.currentField = state.lastVisibleField;
    if (!state.fieldView) {
      if (state.cursorRow > FirstRecordRow) {
        --state.cursorRow;
      } else {
        // The row of the table's last record: with top record 31 and 35 records it is four rows
        // below the first. The clamp holds it to the page when more records follow, and to the
        // first row when the table is empty.
        const int64_t lastShown = recordCount() - state.topRecord + FirstRecordRow;
        state.cursorRow =
            static_cast<int>(std::clamp<int64_t>(lastShown, FirstRecordRow, LastRecordRow));
      }
    }
  }
  MarkCurrentCell(screen, state, table);
  return Next::Wait();
}

Next Browser::Right(bool fromMenu) {
  if (state.fieldView || fieldCount() < 1) return Next::As(KeyTab, fromMenu);
  // Scrolling stops once the last field is the first one shown.
  if (CanScrollRight() && (state.lastVisibleField < fieldCount() ||
                           ReachesPastEdge(state, table, state.lastVisibleField))) {
    // The list scrolls while a field lies beyond the right edge or the last visible one is cut off
    // by it. Once everything to the right is in sight, the key acts as Tab.
    ScrollRight();
    return Next::Redisplay();
  }
  return Next::As(KeyTab, fromMenu);
}

Next Browser::Left(bool fromMenu) {
  if (!state.fieldView && state.firstVisibleField > 1) {
    ScrollLeft();
    return Next::Redisplay();
  }
  return Next::As(KeyShiftTab, fromMenu);
}

Next Browser::CtrlRight() {
  const int n = fieldCount();
  if (n < 1) return Next::Wait();
  if (state.fieldView) {
    UnmarkCurrentCell(screen, state, table);
    // Goes to the last field now visible, which need not be the last of the table.
    state.currentField = state.lastVisibleField;
    MarkCurrentCell(screen, state, table);
    return Next::Redisplay();
  }
  // The first field from which the rest of the grid line fits the screen.
  const int end = table.field(n).gridColumn() + ListWidth(state, table.field(n));
  // The loop walks back until the rest fills the screen, and the next line steps forward again if
  // that is too wide. Were the screen 80 columns, fields 30 wide at columns 1, 31, 61 and 91 would
  // give end 121: field 2 needs 90 columns, so field 3 with 60 is taken. A last field that is too
  // wide on its own is still kept.
  int f = n;
  while (f > 1 && end - table.field(f).gridColumn() < ScreenColumns) --f;
  if (f < n && end - table.field(f).gridColumn() > ScreenColumns) ++f;
  state.firstVisibleField = f;
  state.scrollColumn = table.field(f).gridColumn() - 1;
  DrawFrame(screen, state);
  return Next::Redisplay();
}

Next Browser::CtrlLeft() {
  if (state.fieldView) {
    UnmarkCurrentCell(screen, state, table);
    state.currentField = 1;
    return Next::Redisplay();
  }
  // Already at the left edge, so nothing needs repainting.
  if (state.firstVisibleField <= 1) return Next::Wait();
  state.firstVisibleField = 1;
  state.scrollColumn = table.field(1).gridColumn() - 1;
  DrawFrame(screen, state);
  return Next::Redisplay();
}

Next Browser::SwitchView() {
  if (state.fieldView) {
    state.fieldView = false;
    state.topRecord = state.currentRecord;
  } else {
    state.fieldView = true;
    // Taken from the cursor, as currentRecord may lag behind it in the list view.
    state.currentRecord = RecordUnderCursor();
  }
  // The views have different menu rows, so the legend has to follow the switch.
  ui.currentLegend = OptionsItems(state.fieldView);
  // The two views have layouts of their own, and DrawFrame needs the new one.
  BuildLayout(state, table);
  DrawFrame(screen, state);
  return Next::Redisplay();
}

// Runs its own key loop until Enter keeps the width or Esc restores the one it began with. No
// other command can run meanwhile, so the field reference stays good throughout.
Next Browser::ResizeColumn() {
  if (fieldCount() < 1) return Next::Wait();
  // A cell cut off at the right edge is brought further in by scrolling one field, unless it is
  // already the first one shown.
  if (ReachesPastEdge(state, table, state.currentField) &&
      state.currentField > state.firstVisibleField) {
    ScrollRight();
    ShowPage();
  }
  dbf::FieldDescriptor& field = table.field(state.currentField);
  const uint16_t remembered = field.displayWidth();
  for (;;) {
    const int key = ui.WaitKey();
    UnmarkCurrentCell(screen, state, table);
    if (key == KeyLeft || key == KeyRight) {
      // The width stays between 1 and WidestFormCell; a key that would pass either limit changes
      // nothing.
      const int width = field.displayWidth();
      if (key == KeyLeft && width > 1) field.SetDisplayWidth(static_cast<uint16_t>(width - 1));
      if (key == KeyRight && width < WidestFormCell)
        field.SetDisplayWidth(static_cast<uint16_t>(width + 1));
      MarkCurrentCell(screen, state, table);
    } else if (key == KeyEsc) {
      field.SetDisplayWidth(remembered);
      break;
    } else if (key == KeyEnter) {
      break;
    }
  }
  // Within the loop only the one cell is repainted; the other columns get their new places here.
  BuildLayout(state, table);
  DrawFrame(screen, state);
  return Next::Redisplay();
}

Next Browser::GoToRecord() {
  const ui::InputAnswer answer =
      ui::InputBox(ui, "Rec #", std::string(dbf::RecordNumberDigits, ' '), 12, 35);
  const int64_t n = platform::ReadNumber(answer.text);
  // A number outside 1 to the record count, 0 included, leaves the position alone, and the page is
  // simply shown again.
  if (n >= 1 && n <= recordCount()) {
    // record n becomes the current one in either view: the one an edit or Del changes
    state.currentRecord = n;
    if (!state.fieldView) {
      state.topRecord = n;
      state.cursorRow = FirstRecordRow;
    }
  }
  return Next::Redisplay();
}

Next Browser::KeyFields() {
  std::string names;
  for (int f = 1; f <= fieldCount(); ++f) {
    if (!table.field(f).keyField()) continue;
    if (!names.empty()) names += ',';
    names += dbf::FieldName(table.field(f));
  }
  PlaceMenuCursor();
  // The box is used only to display the names, so its answer is ignored.
  ui::MenuBox(ui, names.empty() ? "None Found" : names, "Keys Found");
  return Next::Wait();
}

void Browser::PlaceMenuCursor() {
  if (state.currentField < 1 || state.currentField > fieldCount()) return;
  const dbf::FieldDescriptor& field = table.field(state.currentField);
  if (state.fieldView)
    screen.PlaceCursor(field.gridLine() - 2 * state.formScroll + 2, field.gridColumn() + 3);
  else
    screen.PlaceCursor(state.cursorRow + 2, field.gridColumn() - state.scrollColumn + 2);
}

Next Browser::OptionsMenu() {
  PlaceMenuCursor();
  const ui::MenuChoice choice = ui::MenuBox(ui, OptionsItems(state.fieldView), "Options:");
  if (!choice.chosen()) return Next::Wait();
  // Menu indexes count from 1. The temporary vector holds pointers into the constant CommandTable,
  // so the reference outlives it.
  const Command& row = *MenuRows(state.fieldView)[static_cast<size_t>(choice.index - 1)];
  // A row with key 0 cannot be dispatched by key and runs directly. The action is not tested here,
  // so such a row must have one.
  if (row.key == 0) return row.action(*this, 0, true);
  return Next::As(row.key, true);
}

Next Browser::NavigationMenu() {
  std::string items;
  for (const NavigationItem& item : NavigationTable) {
    if (!items.empty()) items += ',';
    items += item.label;
  }
  const ui::MenuChoice choice = ui::MenuBox(ui, items, "Cursor Navigation");
  if (!choice.chosen()) return Next::Wait();
  const int key = NavigationTable[choice.index - 1].key;
  // Going through Dispatch lets the chosen key act as if typed; the true only records that it came
  // from a menu.
  return key == 0 ? Next::Wait() : Next::As(key, true);
}

Next Browser::FirstRecord() {
  state.currentRecord = 1;
  if (!state.fieldView) {
    state.topRecord = 1;
    state.cursorRow = FirstRecordRow;
  }
  return Next::Redisplay();
}

Next Browser::LastRecord() {
  // An empty table still gets record 1 as its position, so the row computed below is the first
  // one. If pages held 20 records, 50 records would give top 31 and the cursor 19 rows below the
  // first.
  state.currentRecord = std::max<int64_t>(1, recordCount());
  if (!state.fieldView) {
    // the last page, the cursor on the last record
    state.topRecord = std::max<int64_t>(1, recordCount() - (PageRecords - 1));
    state.cursorRow = FirstRecordRow + static_cast<int>(state.currentRecord - state.topRecord);
  }
  return Next::Redisplay();
}

Next Browser::Undo() {
  const dbf::UndoJournal::Outcome outcome = shared.undo.UndoLast(shared.files, &table);
  // The change undone may belong to another table, and then the page shown here stays as it is.
  // That is why the path is compared before showing it again.
  if (outcome.result == dbf::UndoJournal::Result::Undone && outcome.path == table.path) {
    // the buffer may hold bytes the undo has just put back differently
    bufferRecord_ = 0;
    ShowPage();
  }
  if (outcome.result != dbf::UndoJournal::Result::Undone) ui.Beep();
  // Comes after ShowPage, so the outcome is the last text written and the coming wait keeps it.
  ShowOnStatusLine(outcome.text);
  return Next::Wait();
}

Next Browser::Dispatch(int key, bool fromMenu) {
  // Commands come first, so a key in the table never starts an edit. A printable ASCII key without
  // a command, such as 'A' (65), opens the current field and is passed on to the edit.
  if (const Command* command = CommandFor(key, state.fieldView)) {
    if (command->action == nullptr) return NoCommand(fromMenu);
    return command->action(*this, key, fromMenu);
  }
  if (key >= 32 && key <= 126) return EditCurrentField(*this, key);
  // outside CP437 every character typed is one the table may hold
  if (table.codePage != platform::CodePage::Cp437 && platform::KeyCharacter(ui.console(), key) != 0)
    return EditCurrentField(*this, key);
  return NoCommand(fromMenu);
}

BrowserExit Browser::Run() {
  const int n = fieldCount();
  // Guarded because std::clamp is undefined when the upper bound is below the lower, as it would
  // be with no fields.
  if (n >= 1) state.currentField = std::clamp(state.currentField, 1, n);
  BuildLayout(state, table);
  DrawFrame(screen, state);

  // a table that may not be written is still shown, read-only
  std::optional<platform::File> file = shared.files.OpenForChange(table.path);
  if (!file) {
    // Nothing has been opened at this point, so the early return has no handle to close.
    ui::MessageBox(ui, "Open Error On: " + table.path, 2);
    return {};
  }
  table.handle = std::move(*file);
  const ui::ScopedLegend legend(ui, OptionsItems(state.fieldView));

  dbf::BlankRecord(table);
  // The buffer now holds blanks that belong to no record.
  bufferRecord_ = 0;
  state.currentRecord = 1;
  state.topRecord = 1;
  // The start record also heads the page. One beyond the end is reported and the browser starts at
  // record 1; 0 or less starts there without a message.
  if (startRecord_ > 0 && startRecord_ <= recordCount()) {
    state.currentRecord = startRecord_;
    state.topRecord = startRecord_;
  } else if (startRecord_ > recordCount()) {
    ui::MessageBox(ui, "Record #:" + platform::MessageNumber(startRecord_) + " Not In File", 1);
  }

  Next next = Next::Redisplay();
  for (;;) {
    // Actions return the next step instead of calling one another, so a key that stands for
    // another key adds no depth to the stack.
    switch (next.kind) {
      case Next::Kind::Redisplay:
        next = Redisplay();
        break;
      case Next::Kind::Wait:
        next = WaitForKey();
        break;
      case Next::Kind::Dispatch:
        next = Dispatch(next.key, next.fromMenu);
        break;
      case Next::Kind::End:
        // The handle opened above stays with the table for the whole run and is closed here, where
        // the loop ends.
        table.handle.Close();
        return {next.ending, filesChanged};
    }
  }
}

// The Browser lasts for one run; the view's state lives in context.shared and outlasts it.
BrowserExit RunBrowser(const BrowserContext& context, const BrowserStart& start) {
  Browser browser(context, start);
  return browser.Run();
}

}  // namespace tabulon::browser
