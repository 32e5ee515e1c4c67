#pragma once

#include <cstdint>
#include <string_view>

#include "browser/browse_grid.h"
#include "browser/browser_state.h"
#include "dbf/table.h"
#include "shell/session.h"
#include "ui/ui.h"

namespace tabulon::browser {

// What the main loop does once a key's handler is done.
struct Next {
  enum class Kind { Redisplay, Wait, Dispatch, End };
  Kind kind = Kind::Wait;
  int key = 0;
  // The key was made from an Options menu item: one without a command goes back to Wait
  // instead of opening the menu again.
  bool fromMenu = false;

  static Next Redisplay() { return {Kind::Redisplay}; }
  static Next Wait() { return {Kind::Wait}; }
  static Next As(int key, bool fromMenu = false) { return {Kind::Dispatch, key, fromMenu}; }
  static Next End(int key) { return {Kind::End, key}; }
};

// One run of the Record browser over the session's table.
class Browser {
 public:
  explicit Browser(shell::Session& session);

  // Start, then Redisplay / Wait / Dispatch until an ending key; returns that key.
  int Run();
  Next Dispatch(int key, bool fromMenu);

  shell::Session& session;
  BrowserState& state;
  dbf::Table& table;
  ui::Ui& ui;
  ui::Screen& screen;

  int fieldCount() const { return table.fieldCount(); }
  int32_t recordCount() const { return table.header.recordCount(); }
  int32_t RecordUnderCursor() const { return state.topRecord + state.cursorRow - FirstRecordRow; }

  // Reads record n into the Record buffer; a failure has shown its message.
  bool ReadRecord(int32_t recordNumber);
  // Makes the Record buffer hold the record the commands act on. List view: the record
  // under the cursor becomes currentRecord and is read. Field view: the record shown, read
  // again only when the buffer may not hold it (after a failed read it holds another
  // record's bytes, or part of them, and must never be written back as this record).
  bool LoadCurrentRecord();
  // The Record buffer holds what the file holds for currentRecord.
  void BufferHolds(int32_t recordNumber) { bufferRecord_ = recordNumber; }

  // List view: one field right or left, the frame drawn again.
  bool CanScrollRight() const;
  void ScrollRight();
  void ScrollLeft();
  // Reads the record(s) to show and shows them; false when the first read failed.
  bool ShowPage();
  Next Redisplay();

 private:
  int ReadKey();
  Next WaitForKey();
  Next NoCommand(bool fromMenu);
  Next Up(bool fromMenu);
  Next Down(bool fromMenu);
  Next PageUp();
  Next PageDown();
  Next Tab();
  Next ShiftTab();
  Next Right(bool fromMenu);
  Next Left(bool fromMenu);
  Next CtrlRight();
  Next CtrlLeft();
  Next SwitchView();
  Next ResizeColumn();
  Next GoToRecord();
  Next KeyFields();
  Next OptionsMenu();
  void PlaceMenuCursor();

  int32_t bufferRecord_ = 0;  // the record the Record buffer holds as read or written; 0: none
};

// Editing the current field (Enter or a character 32-126) and the deletion flag (Del).
Next EditCurrentField(Browser& browser, int key);
Next SwitchDeletionFlag(Browser& browser);

// The byte views of the current field: Alt-H, Alt-V and Alt-O.
Next ShowFieldCodes(Browser& browser, bool hexadecimal);
Next ShowFieldOffset(Browser& browser);

// The Options menu's items for the view.
std::string OptionsItems(bool fieldView);
// The key an Options menu item stands for, 0 for none: "(F3)" gives F3, "(Alt-G)" Alt-G,
// and the items with "=" of the other screens' menus Enter, Ins, Del or Esc.
int MenuItemKey(std::string_view item);
// True for the item that opens the "Cursor Navigation" menu.
bool IsNavigationItem(std::string_view item);
inline constexpr const char* NavigationItems =
    "Home=First,End=Last,pgUp,pgDn,Ctrl-><-,->\x18\x19<-";
// The key of a "Cursor Navigation" item, 0 for none.
int NavigationItemKey(std::string_view item);

}  // namespace tabulon::browser
