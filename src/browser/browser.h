#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "browser/browse_grid.h"
#include "browser/browser_context.h"
#include "browser/browser_state.h"
#include "dbf/table.h"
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
  BrowserExit::Kind ending = BrowserExit::Kind::Back;  // End: how the run ends

  static Next Redisplay() { return {Kind::Redisplay}; }
  static Next Wait() { return {Kind::Wait}; }
  static Next As(int key, bool fromMenu = false) { return {Kind::Dispatch, key, fromMenu}; }
  static Next End(BrowserExit::Kind ending = BrowserExit::Kind::Back) {
    return {.kind = Kind::End, .ending = ending};
  }
};

class Browser;

// One command of the browser: its Options menu item, its key and what it does.
struct Command {
  enum class Menu { None, Both, FieldView, ListView };  // the views whose menu lists it
  // The Options menu item without its key: the item is the name and the key's label,
  // "Go Record (Alt-G)"; empty for a key without an item.
  const char* name;
  int key;  // 0: an item that only opens a further menu
  Menu menu;
  // nullptr: the key has no command; it opens the Options menu like any other such key
  Next (*action)(Browser& browser, int key, bool fromMenu);
};

// The browser's commands, in the order of its Options menu; a key's command is its first
// row whose menu is Both, None or the current view's.
std::span<const Command> Commands();
// The items of the Options menu for the view, joined by commas.
std::string OptionsItems(bool fieldView);

// The "Cursor Navigation" menu: its items and the keys they stand for (0 for none).
struct NavigationItem {
  const char* label;
  int key;
};
std::span<const NavigationItem> NavigationItems();

// One run of the Record browser over the context's table.
class Browser {
 public:
  Browser(const BrowserContext& context, const BrowserStart& start);

  // Start, then Redisplay / Wait / Dispatch until an ending key; returns how it ended.
  BrowserExit Run();
  Next Dispatch(int key, bool fromMenu);

  const BrowserContext context;
  const BrowserShared& shared;  // context.shared
  BrowserState& state;
  dbf::Table& table;
  ui::Ui& ui;
  ui::Screen& screen;
  // A command made a new file in the table directory.
  bool filesChanged = false;

  int fieldCount() const { return table.fieldCount(); }
  int64_t recordCount() const { return table.header.recordCount(); }
  int64_t RecordUnderCursor() const { return state.topRecord + state.cursorRow - FirstRecordRow; }

  // Reads record n into the Record buffer; a failure has shown its message.
  bool ReadRecord(int64_t recordNumber);
  // Makes the Record buffer hold the record the commands act on. List view: the record
  // under the cursor becomes currentRecord and is read. Field view: the record shown, read
  // again only when the buffer may not hold it (after a failed read it holds another
  // record's bytes, or part of them, and must never be written back as this record).
  bool LoadCurrentRecord();
  // The Record buffer holds what the file holds for currentRecord.
  void BufferHolds(int64_t recordNumber) { bufferRecord_ = recordNumber; }

  // List view: one field right or left, the frame drawn again.
  bool CanScrollRight() const;
  void ScrollRight();
  void ScrollLeft();
  // Reads the record(s) to show and shows them; false when the first read failed.
  bool ShowPage();
  Next Redisplay();

  // The commands of the table.
  Next NoCommand(bool fromMenu);
  Next Up(bool fromMenu);
  Next Down(bool fromMenu);
  Next PageUp();
  Next PageDown();
  Next FirstRecord();
  Next LastRecord();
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
  Next NavigationMenu();
  // Ctrl-Z and Alt-U: puts back the most recent in-place change of the run.
  Next Undo();
  // Writes the text on row 25, where it stays until the next key.
  void ShowOnStatusLine(std::string_view text);

 private:
  int ReadKey();
  Next WaitForKey();
  void PlaceMenuCursor();

  int64_t startRecord_;
  int64_t bufferRecord_ = 0;     // the record the Record buffer holds as read or written; 0: none
  bool keepStatusLine_ = false;  // row 25 holds a message for the user until the next key
};

// Writes the bytes over record n from recordOffset on, as an in-place change: checked
// first, only those bytes written, and the bytes they replace kept for Ctrl-Z. False, with
// the message shown, when nothing was written.
bool ChangeInPlace(Browser& browser, int64_t recordNumber, int recordOffset, std::string_view bytes,
                   std::string what);
// Row 25 says for two seconds of each index file the run's writes have put out of step
// since it last said so: "CUST.NTX Now Out Of Step - Reindex On Structure Screen". True
// when it said anything.
bool SayNewlyStale(ui::Ui& ui, index::StaleIndexes* stale);

// What Ctrl-Z's message names for a change of record n: "Record #: 5, " + detail.
std::string RecordWhat(int64_t recordNumber, std::string_view detail);

// The bytes a field edit covers: the cell's, displayWidth; a cell cut to the widest the
// screen shows covers the whole field.
int EditWidth(const dbf::FieldDescriptor& field);
// Editing the current field (Enter or a character 32-126) and the deletion flag (Del).
Next EditCurrentField(Browser& browser, int key);
Next SwitchDeletionFlag(Browser& browser);

// The byte views of the current field: Alt-H, Alt-V and Alt-O.
Next ShowFieldCodes(Browser& browser, bool hexadecimal);
Next ShowFieldOffset(Browser& browser);

}  // namespace tabulon::browser
