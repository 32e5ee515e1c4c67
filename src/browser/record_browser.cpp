#include "browser/record_browser.h"

#include <algorithm>
#include <string>

#include "browser/browser.h"
#include "dbf/format.h"
#include "dbf/record_access.h"
#include "platform/key_codes.h"
#include "ui/menu_box.h"
#include "ui/prompts.h"

namespace tabulon::browser {

namespace {

constexpr const char* ListViewItems = "List (F3),";
constexpr const char* FieldViewItems = "Field (F3),ReSize Field<-> (F4),";
constexpr const char* CommonItems =
    "recorD Functions (F5),prinT (F9),Count/Del/UnDel (Alt-C),Extract (Alt-E),Go Record (Alt-G)"
    ",Search (Alt-S),search Next (Alt-N),search Prev (Alt-P),search All (Alt-A),show Offset "
    "(Alt-O),Hex View (Alt-H),ascii View (Alt-V),Keys (Alt-K),cursor keys Navigate";

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string OptionsItems(bool fieldView) {
  return std::string(fieldView ? ListViewItems : FieldViewItems) + CommonItems;
}

int MenuItemKey(std::string_view item) {
  for (size_t at = item.find("(F"); at != std::string_view::npos; at = item.find("(F", at + 1)) {
    if (at + 2 < item.size() && item[at + 2] >= '0' && item[at + 2] <= '9')
      return -10 - item[at + 2];
  }
  if (size_t at = item.find("(Alt-"); at != std::string_view::npos && at + 5 < item.size()) {
    return ui::AltLetterKey(item[at + 5]);
  }
  if (item.find('=') != std::string_view::npos) {
    if (StartsWith(item, "En")) return KeyEnter;
    if (StartsWith(item, "I")) return KeyIns;
    if (StartsWith(item, "d")) return KeyDel;
    if (ui::Upper(item.substr(0, 2)) == "ES") return KeyEsc;
  }
  return 0;
}

bool IsNavigationItem(std::string_view item) {
  return MenuItemKey(item) == 0 && item.find("Navi") != std::string_view::npos;
}

int NavigationItemKey(std::string_view item) {
  if (StartsWith(item, "H")) return KeyHome;
  if (StartsWith(item, "E")) return KeyEnd;
  if (StartsWith(item, "pgD")) return KeyPgDn;
  if (StartsWith(item, "pgU")) return KeyPgUp;
  return 0;
}

Browser::Browser(shell::Session& session)
    : session(session),
      state(session.browser),
      table(session.table),
      ui(session.ui),
      screen(session.ui.screen()) {}

bool Browser::ReadRecord(int32_t recordNumber) {
  const bool read = dbf::ReadRecordReported(ui, table, recordNumber) == 0;
  bufferRecord_ = read ? recordNumber : 0;
  return read;
}

bool Browser::LoadCurrentRecord() {
  if (!state.fieldView) {
    state.currentRecord = RecordUnderCursor();
    return ReadRecord(state.currentRecord);
  }
  return bufferRecord_ == state.currentRecord || ReadRecord(state.currentRecord);
}

bool Browser::CanScrollRight() const {
  return state.firstVisibleField < fieldCount();
}

void Browser::ScrollRight() {
  if (!CanScrollRight()) return;
  ++state.firstVisibleField;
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
  if (!ReadRecord(state.fieldView ? state.currentRecord : state.topRecord)) return false;
  ShowRecords(session);
  // The list view has read the records after the first into the buffer.
  if (!state.fieldView) bufferRecord_ = 0;
  return true;
}

Next Browser::Redisplay() {
  ShowPage();
  return Next::Wait();
}

int Browser::ReadKey() {
  // A character typed ahead is dispatched in its turn, so typing is never lost; an extended
  // key typed ahead (a cursor key repeating while the screen was drawn) is dropped.
  const int typedAhead = ui.GetKey();
  if (typedAhead > 0) return typedAhead;
  const uint8_t accent = ui.colours().accent;
  return ui.WaitKey(
      [&] { screen.PutText(ui.clock().TimeOfDay(), StatusRow, ClockColumn, accent); });
}

Next Browser::WaitForKey() {
  if (!state.fieldView) {
    state.currentRecord = RecordUnderCursor();
    ListStatusLine(session);
  }
  return Next::As(ReadKey());
}

Next Browser::NoCommand(bool fromMenu) {
  return fromMenu ? Next::Wait() : OptionsMenu();
}

Next Browser::Up(bool fromMenu) {
  if (state.fieldView) {
    if (state.lastFormLine < ScrollingFormLines || state.firstVisibleField == 1)
      return Next::As(KeyShiftTab, fromMenu);
    --state.formScroll;
    DrawFrame(screen, state);
    return Next::Redisplay();
  }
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
  state.topRecord = std::max(1, state.topRecord - PageRecords);
  DrawFrame(screen, state);
  return Next::Redisplay();
}

Next Browser::PageDown() {
  const int32_t count = recordCount();
  if (state.fieldView) {
    if (state.currentRecord >= count) return Next::Wait();
    ++state.currentRecord;
    return Next::Redisplay();
  }
  // Compared in 64 bits: a page past the last record must not wrap near 2^31.
  if (int64_t{state.topRecord} + PageRecords >= count) return Next::Wait();
  state.topRecord += PageRecords;
  if (int64_t{state.topRecord} + PageRecords > count)
    state.topRecord = std::max(1, count - (PageRecords - 1));
  DrawFrame(screen, state);
  return Next::Redisplay();
}

Next Browser::Tab() {
  UnmarkCurrentCell(screen, state, table);
  if (state.fieldView) {
    if (state.currentField >= state.firstVisibleField &&
        state.currentField <= state.lastVisibleField)
      state.currentField = state.currentField < state.lastVisibleField ? state.currentField + 1
                                                                       : state.firstVisibleField;
    else
      state.currentField = state.firstVisibleField;
  } else if (++state.currentField > state.lastVisibleField) {
    state.currentField = state.firstVisibleField;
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
        const int64_t lastShown = int64_t{recordCount()} - state.topRecord + FirstRecordRow;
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
    state.currentField = state.lastVisibleField;
    MarkCurrentCell(screen, state, table);
    return Next::Redisplay();
  }
  // The first field from which the rest of the grid line fits the screen.
  const int end = table.field(n).gridColumn() + ListWidth(state, table.field(n));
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
    state.currentRecord = RecordUnderCursor();
  }
  ui.currentLegend = OptionsItems(state.fieldView);
  BuildLayout(state, table);
  DrawFrame(screen, state);
  return Next::Redisplay();
}

Next Browser::ResizeColumn() {
  if (fieldCount() < 1) return Next::Wait();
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
  BuildLayout(state, table);
  DrawFrame(screen, state);
  return Next::Redisplay();
}

Next Browser::GoToRecord() {
  const ui::InputAnswer answer = ui::InputBox(ui, "Rec #", std::string(7, ' '), 12, 35);
  const int64_t n = ui::ReadNumber(answer.text);
  if (n >= 1 && n <= recordCount()) {
    if (state.fieldView)
      state.currentRecord = static_cast<int32_t>(n);
    else
      state.topRecord = static_cast<int32_t>(n);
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
  if (ui::MenuBox(ui, OptionsItems(state.fieldView), "Options:") == 0) return Next::Wait();
  const std::string item = ui.menuItem;
  int key = MenuItemKey(item);
  if (key == 0 && IsNavigationItem(item)) {
    if (ui::MenuBox(ui, NavigationItems, "Cursor Navigation") == 0) return Next::Wait();
    key = NavigationItemKey(ui.menuItem);
  }
  if (key == 0) return Next::Wait();
  return Next::As(key, true);
}

Next Browser::Dispatch(int key, bool fromMenu) {
  switch (key) {
    case KeyUp:
      return Up(fromMenu);
    case KeyDown:
      return Down(fromMenu);
    case KeyPgUp:
      return PageUp();
    case KeyPgDn:
      return PageDown();
    case KeyHome:
    case KeyCtrlHome:
      (state.fieldView ? state.currentRecord : state.topRecord) = 1;
      return Next::Redisplay();
    case KeyEnd:
    case KeyCtrlEnd:
      if (state.fieldView)
        state.currentRecord = recordCount();
      else
        state.topRecord = std::max(1, recordCount() - (PageRecords - 1));
      return Next::Redisplay();
    case KeyTab:
      return Tab();
    case KeyShiftTab:
      return ShiftTab();
    case KeyRight:
      return Right(fromMenu);
    case KeyLeft:
      return Left(fromMenu);
    case KeyCtrlRight:
      return CtrlRight();
    case KeyCtrlLeft:
      return CtrlLeft();
    case KeyF1:
      return OptionsMenu();
    case KeyF3:
      return SwitchView();
    case KeyF4:
      return state.fieldView ? NoCommand(fromMenu) : ResizeColumn();
    case KeyAltG:
      return GoToRecord();
    case KeyAltK:
      return KeyFields();
    case KeyDel:
      return SwitchDeletionFlag(*this);
    case KeyAltO:
      return ShowFieldOffset(*this);
    case KeyAltH:
      return ShowFieldCodes(*this, true);
    case KeyAltV:
      return ShowFieldCodes(*this, false);
    case KeyEsc:
    case KeyCtrlPgUp:
    case KeyCtrlPgDn:
      return Next::End(key);
    default:
      break;
  }
  if (key == KeyEnter || (key >= 32 && key <= 126)) return EditCurrentField(*this, key);
  // Record functions, printing, counting, extracting and the searches have no command
  // here yet; like every other key without one they open the Options menu.
  return NoCommand(fromMenu);
}

int Browser::Run() {
  const std::string callersLegend = ui.currentLegend;
  const int n = fieldCount();
  if (n >= 1) state.currentField = std::clamp(state.currentField, 1, n);
  BuildLayout(state, table);
  DrawFrame(screen, state);

  int error = 0;
  std::optional<platform::File> file =
      session.files.Open(table.path, platform::OpenMode::ReadWrite, &error);
  if (!file) {
    ui::MessageBox(ui, "Open Error On: " + table.path, 2);
    // the start record is spent even so: a lone table would otherwise come straight
    // back here, failing again, without ever waiting for a key
    session.startRecord = 0;
    return KeyEsc;
  }
  table.handle = std::move(*file);
  ui.currentLegend = OptionsItems(state.fieldView);

  dbf::BlankRecord(table);
  bufferRecord_ = 0;
  state.currentRecord = 1;
  state.topRecord = 1;
  if (session.startRecord > 0) {
    if (session.startRecord <= recordCount()) {
      state.currentRecord = session.startRecord;
      state.topRecord = session.startRecord;
    }
    session.startRecord = 0;
  }

  Next next = Next::Redisplay();
  for (;;) {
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
        table.handle.Close();
        ui.currentLegend = callersLegend;
        return next.key;
    }
  }
}

int RunBrowser(shell::Session& session) {
  Browser browser(session);
  return browser.Run();
}

}  // namespace tabulon::browser
