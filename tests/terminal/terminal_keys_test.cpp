/*
 * Checks which key codes the program reports for keys and raw bytes sent through a tmux pane, once
 * for each of three TERM values. One program instance receives the whole case table in order, and
 * its screen keeps a running count and a list of codes. A case sends its input, waits until the
 * count has grown by the number of codes it expects, then compares the end of the list. The count
 * seen so far carries over from case to case, so the order of the steps matters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/key_codes.h"
#include "terminal/tmux_pane.h"

namespace tabulon::terminal_testing {
namespace {

// The key codes the key test screen (TABULON_KEYTEST=1) lists from row 4 on, oldest first.
std::vector<int> ShownCodes(const std::string& screen) {
  // Rows are counted from 1 and the first three skipped. Within a row, reading stops at the first
  // item that is not a number.
  std::vector<int> codes;
  std::stringstream rows(screen);
  std::string row;
  for (int i = 1; std::getline(rows, row); ++i) {
    if (i < 4) continue;
    std::stringstream items(row);
    int code;
    while (items >> code) codes.push_back(code);
  }
  return codes;
}

int ShownCount(const std::string& screen) {
  size_t at = screen.find("Keys read: ");
  // The label is 11 characters long, so the number starts right after it. Without the label the
  // result is -1, below any expected count, so a wait goes on instead of failing in stoi.
  return at == std::string::npos ? -1 : std::stoi(screen.substr(at + 11));
}

struct KeyCase {
  const char* what;
  std::function<void(TmuxPane&)> send;
  std::vector<int> codes;
};

// The helpers return closures that hold their own copy of the argument, because the table calls
// them long after the helper has returned.
auto Keys(std::vector<std::string> names) {
  return [names](TmuxPane& pane) { pane.SendKeys(names); };
}
// Esc followed by a letter means Alt only when both arrive together, so that case needs this
// instead of Keys.
auto KeysAtOnce(std::vector<std::string> names) {
  return [names](TmuxPane& pane) { pane.SendKeysAtOnce(names); };
}
auto Bytes(std::string hex) {
  return [hex](TmuxPane& pane) { pane.SendBytes(hex); };
}
auto Text(std::string text) {
  return [text](TmuxPane& pane) { pane.SendText(text); };
}

// What tmux sends for each key is the same whatever TERM the pane has; the entries
// differ in what they know of it.
const std::vector<KeyCase>& Cases() {
  // A swallowed sequence produces no code to wait for. Those cases therefore end with the byte 7a
  // and expect just 'z', which also shows that decoding resumes at the right byte.
  static const std::vector<KeyCase> cases = {
      {"F1 F2 F10", Keys({"F1", "F2", "F10"}), {KeyF1, KeyF2, KeyF10}},
      {"F3 to F9",
       Keys({"F3", "F4", "F5", "F6", "F7", "F8", "F9"}),
       {KeyF3, KeyF4, KeyF5, KeyF6, KeyF7, KeyF8, KeyF9}},
      {"cursor keys", Keys({"Up", "Down", "Left", "Right"}), {KeyUp, KeyDown, KeyLeft, KeyRight}},
      {"Home End", Keys({"Home", "End"}), {KeyHome, KeyEnd}},
      {"PgUp PgDn Ins Del",
       Keys({"PPage", "NPage", "IC", "DC"}),
       {KeyPgUp, KeyPgDn, KeyIns, KeyDel}},
      {"Shift-Tab", Keys({"BTab"}), {KeyShiftTab}},
      {"Ctrl cursor keys",
       Keys({"C-Left", "C-Right", "C-Home", "C-End", "C-PPage", "C-NPage"}),
       {KeyCtrlLeft, KeyCtrlRight, KeyCtrlHome, KeyCtrlEnd, KeyCtrlPgUp, KeyCtrlPgDn}},
      {"Enter as CR and as LF", Keys({"Enter", "C-j"}), {KeyEnter, KeyEnter}},
      {"Backspace as DEL and as BS", Keys({"BSpace", "C-h"}), {KeyBackspace, KeyBackspace}},
      {"Tab", Keys({"Tab"}), {KeyTab}},
      {"control keys are their characters, Ctrl-C too", Keys({"C-c", "C-s", "C-z"}), {3, 19, 26}},
      {"letters and digits", Text("aZ5 "), {'a', 'Z', '5', ' '}},
      {"a lone Esc", Keys({"Escape"}), {KeyEsc}},
      {"Alt letters, either case",
       Keys({"M-s", "M-S", "M-x", "M-c"}),
       {KeyAlt('S'), KeyAlt('S'), KeyAlt('X'), KeyAlt('C')}},
      {"Esc and a letter at once is Alt", KeysAtOnce({"Escape", "h"}), {KeyAlt('H')}},
      {"Alt-O is no SS3 sequence", Keys({"M-o", "M-O"}), {KeyAlt('O'), KeyAlt('O')}},
      {"Alt letters outside the program's table",
       Keys({"M-q", "M-m", "M-z"}),
       {KeyAlt('Q'), KeyAlt('M'), KeyAlt('Z')}},
      {"non-ASCII becomes CP437", Text("\u00e9\u00c4\u00bd"), {0x82, 0x8E, 0xAB}},
      {"a character CP437 lacks comes as KeyOtherCharacter",
       Text("\u20acz"),
       {KeyOtherCharacter, 'z'}},
      {"an unknown CSI sequence is swallowed", Bytes("1b 5b 39 39 3b 32 7e 7a"), {'z'}},
      {"an unknown SS3 sequence is swallowed", Bytes("1b 4f 78 7a"), {'z'}},
      {"Home and End in application mode", Bytes("1b 4f 48 1b 4f 46"), {KeyHome, KeyEnd}},
  };
  return cases;
}

class TerminalKeys : public testing::TestWithParam<const char*> {};

TEST_P(TerminalKeys, DecodesWhatTheTerminalSends) {
  std::string command = std::string("env -u NO_COLOR LANG=C.UTF-8 TERM=") + GetParam() +
                        " TABULON_KEYTEST=1 " + ShellQuote(TABULON_PROGRAM);
  TmuxPane pane(command);
  ASSERT_TRUE(pane.WaitForText("Keys read: 0")) << pane.Screen();
  size_t seen = 0;
  for (const KeyCase& c : Cases()) {
    c.send(pane);
    // With 3 codes seen and 7 expected from this case, the wait is for a count of 10.
    size_t expected = seen + c.codes.size();
    std::string screen;
    bool arrived = pane.WaitUntil([&](const std::string& s) {
      screen = s;
      // At least, not exactly: surplus codes end the wait at once and are then reported by the
      // exact comparison below.
      return ShownCount(s) >= static_cast<int>(expected);
    });
    ASSERT_TRUE(arrived) << c.what << "\n" << screen;
    std::vector<int> shown = ShownCodes(screen);
    ASSERT_GE(shown.size(), c.codes.size()) << c.what;
    // The list still holds the codes of earlier cases, so only its tail belongs to this one.
    std::vector<int> latest(shown.end() - static_cast<long>(c.codes.size()), shown.end());
    EXPECT_EQ(latest, c.codes) << c.what << " with TERM=" << GetParam();
    EXPECT_EQ(ShownCount(screen), static_cast<int>(expected)) << c.what;
    seen = static_cast<size_t>(ShownCount(screen));
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalKeys,
                         testing::Values("tmux-256color", "screen-256color", "xterm-256color"),
                         [](const testing::TestParamInfo<const char*>& terminal) {
                           // Test names may not contain a hyphen, so tmux-256color becomes
                           // tmux_256color.
                           std::string name = terminal.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace tabulon::terminal_testing
