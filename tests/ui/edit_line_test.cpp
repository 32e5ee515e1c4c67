/*
 * Replays scripted keys through the one-line field editor and compares the text, cursor, exit key
 * and screen it leaves. Table cases go through one helper and must finish on an ending key, while
 * other tests let the script run dry, so that KeyScriptExhausted leaves the field on the screen to
 * be read. The editor reports through both the returned LineEdit and the slots of rig.ui, and the
 * helper holds the two to the same expected values.
 */
#include "ui/edit_line.h"

#include <gtest/gtest.h>

#include "platform/key_codes.h"
#include "ui_rig.h"

namespace tabulon::ui::testing {
namespace {

using tabulon::testing::Keys;
using tabulon::testing::Repeat;
using tabulon::testing::operator+;

// Cursor positions count from 1, which leaves cursorOut 0 free to mean Esc. exitKey is in the
// one-byte form of the slot, so an extended key appears as its scan code: Up is 72. edited can be
// true with unchanged text, as after Esc or a start past 1.
struct EditCase {
  const char* what;
  std::string text;
  int cursor;
  std::vector<int> keys;
  std::string result;
  int cursorOut;
  int exitKey;
  bool edited;
};

void RunEditCases(const std::vector<EditCase>& cases) {
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new Rig for each case keeps insert mode, slots and screen from leaking into the next one.
    Rig rig(c.keys);
    rig.ui.screen().PlaceCursor(5, 10);
    const LineEdit edit = EditLine(rig.ui, c.text, c.cursor);
    EXPECT_EQ(edit.text, c.result);
    EXPECT_EQ(edit.cursor, c.cursorOut);
    EXPECT_EQ(edit.escaped(), c.cursorOut == 0);
    EXPECT_EQ(rig.ui.exitKey, c.exitKey);
    // the result says the same as the kit's slots, as a key code
    EXPECT_EQ(LastKeyOf(edit.exitKey), c.exitKey);
    EXPECT_EQ(rig.ui.lineEdited, c.edited);
    EXPECT_EQ(edit.edited, c.edited);
    EXPECT_FALSE(rig.grid().cursorVisible);
    EXPECT_TRUE(rig.console.ScriptDone());
  }
}

// Two results need tracing. Five Rights take the cursor from 1 to 6, but X lands in cell 4, right
// behind ABC, while the cursor still steps on to 7. Insert needs a blank at the end to push out:
// "ABCD  " becomes "AXBCD ", but "ABCD" has none, so X is lost, overwrite returns and Y replaces
// A.
TEST(EditLine, EditingRules) {
  const std::vector<int> enter{KeyEnter};
  RunEditCases({
      {"Enter keeps the text, padded", "AB  ", 1, enter, "AB  ", 1, KeyEnter, false},
      {"trailing NULs become blanks", std::string("AB\0\0", 4), 1, enter, "AB  ", 1, KeyEnter,
       false},
      {"a start past 1 counts as edited", "ABCD", 3, enter, "ABCD", 3, KeyEnter, true},
      {"overwrite", "ABCD", 2, Keys("xy") + enter, "AxyD", 4, KeyEnter, true},
      {"typing at the last cell stays there", "ABCD", 4, Keys("Z") + enter, "ABCZ", 4, KeyEnter,
       true},
      {"past the end a character is appended to the text", "ABC       ", 1,
       Repeat(KeyRight, 5) + Keys("X") + enter, "ABCX      ", 7, KeyEnter, true},
      {"End goes to the last cell of the field", "AB    ", 1, std::vector<int>{KeyEnd, 'X'} + enter,
       "ABX   ", 6, KeyEnter, true},
      {"Home, Left and Right stay inside the field", "ABC", 2,
       std::vector<int>{KeyHome, KeyLeft, KeyRight, KeyRight, KeyRight, KeyRight, 'z'} + enter,
       "ABz", 3, KeyEnter, true},
      {"insert", "ABCD  ", 2, std::vector<int>{KeyIns, 'X'} + enter, "AXBCD ", 3, KeyEnter, true},
      {"insert into a full field drops the character and goes back to overwrite", "ABCD", 1,
       std::vector<int>{KeyIns, 'X', 'Y'} + enter, "YBCD", 2, KeyEnter, true},
      {"Ins twice is overwrite again", "ABCD", 1, std::vector<int>{KeyIns, KeyIns, 'X'} + enter,
       "XBCD", 2, KeyEnter, true},
      {"Del in the middle", "ABCD      ", 2, std::vector<int>{KeyDel} + enter, "ACD       ", 2,
       KeyEnter, true},
      {"Del past the end keeps the text", "AB    ", 5, std::vector<int>{KeyDel} + enter, "AB    ",
       5, KeyEnter, true},
      {"Backspace", "ABCD", 3, std::vector<int>{KeyBackspace} + enter, "ACD ", 2, KeyEnter, true},
      {"Backspace at 1 does nothing", "ABCD", 1, std::vector<int>{KeyBackspace} + enter, "ABCD", 1,
       KeyEnter, false},
      {"control characters are typed", "AB", 1, std::vector<int>{KeyTab, 1} + enter, "\t\x01", 2,
       KeyEnter, true},
      {"Esc gives back the text as passed", " AB  ", 1, Keys("xyz") + std::vector<int>{KeyEsc},
       " AB  ", 0, KeyEsc, true},
      {"Up ends like Enter", "AB  ", 1, Keys("X") + std::vector<int>{KeyUp}, "XB  ", 2, 72, true},
      {"PgUp", "AB", 1, {KeyPgUp}, "AB", 1, 73, false},
      {"Down", "AB", 1, {KeyDown}, "AB", 1, 80, false},
      {"PgDn", "AB", 1, {KeyPgDn}, "AB", 1, 81, false},
      {"other extended keys change nothing", "AB", 1, std::vector<int>{KeyF5, KeyAltS} + enter,
       "AB", 1, KeyEnter, false},
      {"a field of no cells takes no characters", "", 1, Keys("ab") + enter, "", 1, KeyEnter,
       false},
  });
}

TEST(EditLine, DrawsTheFieldAtTheCursorAndShowsTheMode) {
  Rig rig({'X', KeyIns});
  rig.FillPattern();
  rig.ui.screen().PlaceCursor(5, 10);
  const std::string text("ABC\0\0 ", 6);
  // The throw comes when a third key is asked for, after X and Ins have been handled.
  EXPECT_THROW(EditLine(rig.ui, text, 1), platform::KeyScriptExhausted);
  EXPECT_EQ(rig.Cells(5, 10, 6), "XBC   ");
  EXPECT_EQ(rig.Attrs(5, 10, 6), std::vector<int>(6, 27));
  EXPECT_EQ(rig.grid().cursorRow, 5);
  EXPECT_EQ(rig.grid().cursorColumn, 11);
  EXPECT_TRUE(rig.grid().cursorVisible);
  EXPECT_EQ(rig.grid().cursorShape, platform::CursorShape::Block);

  Rig fresh({KeyIns, KeyEnter});
  EditLine(fresh.ui, "AB", 1);
  // Insert mode was still on at Enter, so this shows that the editor puts the shape back as it
  // leaves.
  EXPECT_EQ(fresh.grid().cursorShape, platform::CursorShape::Underline);
}

// A function key the editor does not use beeps and leaves its scan code in lastKey:
// F2's scan code 60 is the character '<'.
TEST(EditLine, UnusedExtendedKeyBeepsAndLeavesItsScanCodeInLastKey) {
  Rig rig({KeyF2});
  EXPECT_THROW(EditLine(rig.ui, "AB", 1), platform::KeyScriptExhausted);
  EXPECT_EQ(rig.ui.lastKey, '<');
  EXPECT_EQ(rig.ui.beeps, 1);
}

}  // namespace
}  // namespace tabulon::ui::testing
