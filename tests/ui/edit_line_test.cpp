/*
 * Plays scripted keys into EditLine and checks the text, the cursor, the beeps and the key that
 * ended the edit. The rules sit in tables of EditCase; RunEditCases gives each case a fresh Rig
 * and compares the outcome with both the returned LineEdit and the slots left in rig.ui. The tests
 * that look at the screen use scripts without an ending key: KeyScriptExhausted then breaks the
 * wait for the next key, and the grid can be read as it stood in the middle of the edit. Positions
 * count from 1, and in UTF-8 they count bytes, not characters.
 */
#include "ui/edit_line.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/key_codes.h"
#include "ui_rig.h"

namespace tabulon::ui::testing {
namespace {

using tabulon::testing::Keys;
using tabulon::testing::Repeat;
using tabulon::testing::operator+;

// One edit from start to end: text, cursor and keys go in, and the members after them are what
// must come out.
struct EditCase {
  const char* what;
  std::string text;
  // A start past 1 already counts as edited, so a case that begins at 3 and presses just Enter
  // expects edited to be true.
  int cursor;
  // The last key has to end the edit. If none does, the exhausted script throws out of
  // RunEditCases; if an earlier key does, the ScriptDone check fails.
  std::vector<int> keys;
  std::string result;
  // 0 stands for an edit left with Esc; otherwise it is the position at the end, which stays
  // within the field. Typing Z at position 4 of ABCD therefore gives 4 again, not 5.
  int cursorOut;
  // Extended keys appear here as scan codes, such as 72 for Up, while Enter, Esc and Tab appear as
  // their own codes.
  int exitKey;
  // Not a comparison of the two texts: Esc after typing returns the original text and still
  // expects true, while keys that are refused leave it false.
  bool edited;
  int beeps = 0;
};

// The default options leave Ctrl-V and Tab as refused keys; a test that needs them to work passes
// its own options.
void RunEditCases(const std::vector<EditCase>& cases, const LineOptions& options = {}) {
  for (const EditCase& c : cases) {
    // Puts the case's description into each failure message, since the checks below are shared by
    // the whole table.
    SCOPED_TRACE(c.what);
    Rig rig(c.keys);
    rig.ui.screen().PlaceCursor(5, 10);
    const LineEdit edit = EditLine(rig.ui, c.text, c.cursor, options);
    EXPECT_EQ(rig.ui.beeps, c.beeps);
    EXPECT_EQ(edit.text, c.result);
    EXPECT_EQ(edit.cursor, c.cursorOut);
    // The escaped flag and cursor 0 must agree, so a caller may test either one.
    EXPECT_EQ(edit.escaped(), c.cursorOut == 0);
    EXPECT_EQ(rig.ui.exitKey, c.exitKey);
    // the result says the same as the kit's slots, as a key code
    EXPECT_EQ(LastKeyOf(edit.exitKey), c.exitKey);
    EXPECT_EQ(rig.ui.lineEdited, c.edited);
    EXPECT_EQ(edit.edited, c.edited);
    // The cursor is shown while the editor waits for keys and has to be hidden again by the time
    // it returns, after Esc as well as after Enter.
    EXPECT_FALSE(rig.grid().cursorVisible);
    // A key left over would mean that the edit ended too early.
    EXPECT_TRUE(rig.console.ScriptDone());
  }
}

// The rules of a plain field with one byte to a character. The result keeps the length of the text
// passed in, so deleting adds blanks at the end and inserting uses them up. For example, inserting
// X at 2 in "ABCD  " gives "AXBCD " with the cursor at 3.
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
      {"past the end a character lands at the cursor", "ABC       ", 1,
       Repeat(KeyRight, 5) + Keys("X") + enter, "ABC  X    ", 7, KeyEnter, true},
      {"and in insert mode too", "ABC       ", 1,
       Repeat(KeyRight, 5) + std::vector<int>{KeyIns, 'X'} + enter, "ABC  X    ", 7, KeyEnter,
       true},
      {"End goes to the last cell of the field", "AB    ", 1, std::vector<int>{KeyEnd, 'X'} + enter,
       "AB   X", 6, KeyEnter, true},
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
      {"control characters no screen uses are refused with a beep", "AB", 1,
       std::vector<int>{KeyTab, 1, KeyCtrlZ, KeyCtrlV, 31} + enter, "AB", 1, KeyEnter, false, 5},
      {"Ctrl-Y clears the text", "ABCD", 3, std::vector<int>{KeyCtrlY, 'x'} + enter, "x   ", 2,
       KeyEnter, true},
      {"Ctrl-U clears the text", "ABCD", 1, std::vector<int>{KeyCtrlU} + enter, "    ", 1, KeyEnter,
       true},
      {"Esc after Ctrl-U gives the text back", "ABCD", 1, std::vector<int>{KeyCtrlU, KeyEsc},
       "ABCD", 0, KeyEsc, true},
      {"Esc gives back the text as passed", " AB  ", 1, Keys("xyz") + std::vector<int>{KeyEsc},
       " AB  ", 0, KeyEsc, true},
      {"Up ends like Enter", "AB  ", 1, Keys("X") + std::vector<int>{KeyUp}, "XB  ", 2, 72, true},
      {"PgUp", "AB", 1, {KeyPgUp}, "AB", 1, 73, false},
      {"Down", "AB", 1, {KeyDown}, "AB", 1, 80, false},
      {"PgDn", "AB", 1, {KeyPgDn}, "AB", 1, 81, false},
      {"other extended keys change nothing", "AB", 1, std::vector<int>{KeyF5, KeyAltS} + enter,
       "AB", 1, KeyEnter, false, 2},
      {"a field of no cells takes no characters", "", 1, Keys("ab") + enter, "", 1, KeyEnter,
       false},
  });
}

// A field edit of the browser: Ctrl-V writes the next key's byte as it is, and the
// browser's own control keys end the edit.
TEST(EditLine, QuotedInsertAndTheCallersKeys) {
  const std::vector<int> enter{KeyEnter};
  // Ctrl-V holds for one key. Enter, Esc and Tab after it are written instead of ending the edit,
  // and F5 after it beeps and uses it up, so the following x is typed normally. Outside a quote,
  // the keys in endKeys finish the edit and keep the text, unlike Esc.
  RunEditCases(
      {
          {"Ctrl-V writes control characters", "ABCDE", 1,
           std::vector<int>{KeyCtrlV, KeyCtrlY, KeyCtrlV, KeyTab, KeyCtrlV, KeyEnter, KeyCtrlV,
                            KeyEsc, KeyCtrlV, 'x'} +
               enter,
           "\x19\t\r\x1bx", 5, KeyEnter, true},
          {"Ctrl-V and an extended key write nothing", "ABC", 1,
           std::vector<int>{KeyCtrlV, KeyF5, 'x'} + enter, "xBC", 2, KeyEnter, true, 1},
          {"Tab ends the edit, the text as edited", "AB", 1, std::vector<int>{'x', KeyTab}, "xB", 2,
           KeyTab, true},
          {"Ctrl-Z ends it too", "AB", 1, std::vector<int>{'x', KeyCtrlZ}, "xB", 2, KeyCtrlZ, true},
          {"the other control characters still beep", "AB", 1, std::vector<int>{2} + enter, "AB", 1,
           KeyEnter, false, 1},
      },
      {.quotedInsert = true, .endKeys = {KeyTab, KeyCtrlZ}});
}

// In UTF-8 a typed character takes the place of one character, whatever their bytes, and
// the keys step over and remove whole characters.
TEST(EditLine, CharactersOfSeveralBytes) {
  const std::vector<int> enter{KeyEnter};
  // Each of these is a single key press, although its character takes two bytes in the text.
  const int eAcute = platform::HeadlessConsole::CharacterKey(U'é');
  const int capitalEAcute = platform::HeadlessConsole::CharacterKey(U'É');
  // The length in bytes is what stays fixed. É over B in "Besançon   " needs one byte more, so one
  // of three trailing blanks goes and the cursor lands on 3. Without a blank to give up,
  // overwriting beeps and changes nothing, while inserting drops the character silently and
  // returns to overwrite; that is why z then replaces the a.
  RunEditCases(
      {
          {"a longer character moves the rest right over the blanks", "Besan\xC3\xA7on   ", 1,
           std::vector<int>{capitalEAcute} + enter,
           "\xC3\x89"
           "esan\xC3\xA7on  ",
           3, KeyEnter, true},
          {"one that would push text off the end changes nothing", "Besan\xC3\xA7on", 1,
           std::vector<int>{capitalEAcute} + enter, "Besan\xC3\xA7on", 1, KeyEnter, false, 1},
          {"a shorter one moves the rest left, a blank at the end",
           "\xC3\xA7"
           "aB",
           1, Keys("x") + enter, "xaB ", 2, KeyEnter, true},
          {"Right steps over a character, and not past the field",
           "\xC3\xA7"
           "a\xC3\xA9",
           1, std::vector<int>{KeyRight, KeyRight, KeyRight, 'x'} + enter,
           "\xC3\xA7"
           "ax ",
           5, KeyEnter, true},
          {"Left back onto the first byte",
           "a\xC3\xA9"
           "b",
           4, std::vector<int>{KeyLeft, 'x'} + enter, "axb ", 3, KeyEnter, true},
          {"Del removes the whole character",
           "\xC3\xA9"
           "ab ",
           1, std::vector<int>{KeyDel} + enter, "ab   ", 1, KeyEnter, true},
          {"Backspace too",
           "\xC3\xA9"
           "ab",
           3, std::vector<int>{KeyBackspace} + enter, "ab  ", 1, KeyEnter, true},
          {"End stands on the last character's first byte", "abc\xC3\xA9", 1,
           std::vector<int>{KeyEnd, 'x'} + enter, "abcx ", 5, KeyEnter, true},
          {"insert takes the character's bytes, then the field is full", "ab  ", 1,
           std::vector<int>{KeyIns, eAcute, eAcute, 'z'} + enter,
           "\xC3\xA9"
           "zb",
           4, KeyEnter, true},
      },
      {.page = platform::CodePage::Utf8});
}

// A field wider than its cells scrolls so that the cursor's cell is always shown, the
// first cell on a character's first byte.
TEST(EditLine, AFieldWiderThanItsCellsScrollsSideways) {
  std::string text;
  // The digits repeat every ten positions, so the cells on screen tell how far the field has
  // scrolled.
  for (int i = 0; i < 100; ++i) text += static_cast<char>('0' + i % 10);
  // X lands on position 100 and Y on position 2, which makes the view scroll to the end, back to
  // the start and to the end again.
  Rig rig({KeyEnd, 'X', KeyHome, KeyRight, 'Y', KeyEnd});
  rig.FillPattern();
  rig.ui.screen().PlaceCursor(5, 10);
  std::optional<LineEdit> edit;
  EXPECT_THROW(edit = EditLine(rig.ui, text, 1, {.visibleCells = 10}),
               platform::KeyScriptExhausted);
  // Positions 91 to 100 are in view. The cursor stands on the last of the ten cells, column 10 + 9
  // = 19.
  EXPECT_EQ(rig.Cells(5, 10, 10), "012345678X");
  EXPECT_EQ(rig.grid().cursorColumn, 19);
  // The cell just right of the field still holds its pattern character, so drawing did not run
  // past visibleCells.
  EXPECT_EQ(rig.Cells(5, 20, 1), std::string(1, 'a' + (5 * 7 + 20) % 26));

  Rig again({KeyEnd, 'X', KeyHome, KeyRight, 'Y', KeyEnter});
  const LineEdit done = EditLine(again.ui, text, 1, {.visibleCells = 10});
  // The whole text comes back, not just the visible part: 2 + 97 + 1 = 100 characters.
  EXPECT_EQ(done.text, "0Y" + text.substr(2, 97) + "X");

  // 東京 then ab: End stands on b, and the first cell moves past 京 rather than onto its
  // second byte
  Rig wide({KeyEnd});
  wide.ui.screen().PlaceCursor(5, 10);
  EXPECT_THROW(EditLine(wide.ui,
                        "\xE6\x9D\xB1\xE4\xBA\xAC"
                        "ab",
                        1, {.page = platform::CodePage::Utf8, .visibleCells = 4}),
               platform::KeyScriptExhausted);
  // b is byte 8, and four bytes ending there would start at byte 5, inside 京 (bytes 4 to 6). The
  // view starts at byte 7 instead, and the two cells left over are blank.
  EXPECT_EQ(wide.Cells(5, 10, 4), "ab  ");
  EXPECT_EQ(wide.grid().cursorColumn, 11);
}

TEST(EditLine, DrawsTheFieldAtTheCursorAndShowsTheMode) {
  Rig rig({'X', KeyIns});
  rig.FillPattern();
  rig.ui.screen().PlaceCursor(5, 10);
  // The NULs inside the text must show as blanks, just as they come back as blanks in the result.
  const std::string text("ABC\0\0 ", 6);
  EXPECT_THROW(EditLine(rig.ui, text, 1), platform::KeyScriptExhausted);
  EXPECT_EQ(rig.Cells(5, 10, 6), "XBC   ");
  // The colour covers the full width, blanks included, so the user sees how long the field is.
  EXPECT_EQ(rig.Attrs(5, 10, 6), std::vector<int>(6, 27));
  EXPECT_EQ(rig.grid().cursorRow, 5);
  EXPECT_EQ(rig.grid().cursorColumn, 11);
  EXPECT_TRUE(rig.grid().cursorVisible);
  // The block shape marks insert mode, switched on by Ins.
  EXPECT_EQ(rig.grid().cursorShape, platform::CursorShape::Block);

  Rig fresh({KeyIns, KeyEnter});
  EditLine(fresh.ui, "AB", 1);
  // Insert mode was on when Enter ended this edit, so the shape has to be put back on the way out.
  EXPECT_EQ(fresh.grid().cursorShape, platform::CursorShape::Underline);
}

// A function key the editor does not use beeps and leaves its scan code in lastKey:
// F2's scan code 60 is the character '<'.
TEST(EditLine, UnusedExtendedKeyBeepsAndLeavesItsScanCodeInLastKey) {
  Rig rig({KeyF2});
  // With no further key in the script, F2 is still the last key taken when the slots are read.
  EXPECT_THROW(EditLine(rig.ui, "AB", 1), platform::KeyScriptExhausted);
  EXPECT_EQ(rig.ui.lastKey, '<');
  EXPECT_EQ(rig.ui.beeps, 1);
}

}  // namespace
}  // namespace tabulon::ui::testing
