#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "browser/browser_fixture.h"
#include "platform/key_codes.h"

namespace tabulon::testing {
namespace {

// Counts the writes of the file layer, failing them with the given errno when not 0.
struct WriteCounter {
  WriteCounter(BrowserRun& r, int error = 0) {
    r.files.SetFaultHook([this, error](platform::FileCall call, const std::string&) {
      if (call != platform::FileCall::Write) return 0;
      ++writes;
      return error;
    });
  }
  int writes = 0;
};

// The file's bytes with record n's bytes from position (from 1) replaced.
std::string WithRecordBytes(const BrowserRun& r, int n, int position, const std::string& bytes) {
  std::string file = r.original;
  const size_t at = static_cast<size_t>(r.session.table.header.headerLength()) +
                    static_cast<size_t>(n - 1) * r.session.table.header.recordLength() +
                    static_cast<size_t>(position - 1);
  file.replace(at, bytes.size(), bytes);
  return file;
}

TEST(FieldEdit, TypedCharacterStartsTheEditorOverTheFirstCharacter) {
  for (bool fieldView : {true, false}) {
    BrowserRun r(NameAndAge(), fieldView);
    ASSERT_FALSE(r.Run({'A'}));  // waits in the editor
    EXPECT_EQ(r.Chars(2, 2, 10), "AMITH     ");
    EXPECT_EQ(r.console.grid().cursorRow, 2);
    EXPECT_EQ(r.console.grid().cursorColumn, 3);
    EXPECT_TRUE(r.console.grid().cursorVisible);
  }
}

TEST(FieldEdit, WhatIsWrittenAndWhere) {
  struct Case {
    std::vector<int> keys;
    int position;  // in record 1, from 1; 0 for no change
    std::string bytes;
    int writes;
    int field;  // current field afterwards
    std::vector<std::string> messages = {};
  };
  const std::vector<Case> cases = {
      {{'A', KeyEnter}, 2, "AMITH", 1, 2},  // written even without another key
      {{KeyEnter, KeyEnter}, 0, "", 0, 2},  // nothing changed, nothing written
      {{KeyEnter, KeyRight, KeyLeft, KeyEnter}, 0, "", 0, 2},
      {{'X', 'Y', KeyEsc}, 0, "", 0, 2},                   // Esc never writes
      {{KeyEnter, KeyEnd, 'Z', KeyEnter}, 11, "Z", 1, 2},  // at the cursor, past the text
      // an N field takes letters, and says that other programs will refuse them
      {{KeyTab, 'x', 'y', KeyEnter}, 12, "xy ", 1, 1, {"Not A Number: AGE - Ctrl-Z Undoes It"}},
      {{KeyEnter, KeyDel, KeyEnter}, 2, "MITH ", 1, 2},
      // Ctrl-Y and Ctrl-U clear the text, Ctrl-V writes the next key's byte as it is, other
      // control characters are refused
      {{'A', KeyCtrlY, 'B', KeyEnter}, 2, "B         ", 1, 2},
      {{KeyEnter, KeyCtrlU, KeyEnter}, 2, "          ", 1, 2},
      {{KeyEnter, KeyCtrlV, 1, KeyCtrlV, KeyCtrlY, KeyEnter}, 2, "\x01\x19ITH", 1, 2},
      {{KeyEnter, 2, 31, KeyEnter}, 0, "", 0, 2},
      // Tab writes and moves on as in the browser; Ctrl-Z drops what was typed
      {{'x', KeyTab}, 2, "xMITH", 1, 2},
      {{'x', 'y', KeyCtrlZ}, 0, "", 0, 1},
  };
  for (bool fieldView : {true, false}) {
    for (const Case& c : cases) {
      BrowserRun r(NameAndAge(), fieldView);
      WriteCounter counter(r);
      ASSERT_FALSE(r.Run(c.keys));
      SCOPED_TRACE(::testing::PrintToString(c.keys) + (fieldView ? " field view" : " list view"));
      EXPECT_EQ(r.FileBytes(),
                c.position ? WithRecordBytes(r, 1, c.position, c.bytes) : r.original);
      EXPECT_EQ(counter.writes, c.writes);
      EXPECT_EQ(r.session.browser.currentField, c.field);
      EXPECT_EQ(r.Messages(), c.messages);
    }
  }
}

TEST(FieldEdit, CursorKeysEndTheEditWriteAndMove) {
  BrowserRun list(NameAndAge(), false);
  ASSERT_FALSE(list.Run({'Q', KeyDown}));
  EXPECT_EQ(list.FileBytes(), WithRecordBytes(list, 1, 2, "Q"));
  EXPECT_EQ(list.session.browser.cursorRow, 3);
  EXPECT_EQ(list.AttrOf(3, 2, 11), 112);
  EXPECT_EQ(list.AttrOf(2, 2, 11), 31);

  BrowserRun form(NameAndAge());
  ASSERT_FALSE(form.Run({'Q', KeyPgDn}));
  EXPECT_EQ(form.FileBytes(), WithRecordBytes(form, 1, 2, "Q"));
  EXPECT_EQ(form.session.browser.currentRecord, 2);
  EXPECT_EQ(form.Chars(2, 2, 5), "JONES");
}

TEST(FieldEdit, EditedCellKeepsColour112UntilTheCurrentCellMoves) {
  // On the last record Down moves nothing, so the edited AGE cell keeps its colour.
  BrowserRun r(NameAndAge(), false);
  ASSERT_FALSE(r.Run({KeyDown, KeyDown, KeyTab, '5', KeyDown}));
  EXPECT_EQ(r.FileBytes(), WithRecordBytes(r, 3, 12, "59"));
  EXPECT_EQ(r.Chars(4, 13, 3), "59 ");
  EXPECT_EQ(r.AttrOf(4, 13, 15), 112);
}

TEST(FieldEdit, KeyFieldWarnsAndThenEdits) {
  BrowserRun r(NameAndAge());
  r.session.table.field(1).SetKeyField(true);
  ASSERT_FALSE(r.Run({'Z', KeyEnter}));
  ASSERT_EQ(r.clock.shown().size(), 1u);
  EXPECT_EQ(r.clock.shown()[0].text, "Key!");
  EXPECT_EQ(r.FileBytes(), WithRecordBytes(r, 1, 2, "Z"));
}

TEST(FieldEdit, FailedWriteIsReportedAndTheOldValueKept) {
  for (bool fieldView : {true, false}) {
    BrowserRun r(NameAndAge(), fieldView);
    WriteCounter counter(r, EIO);
    ASSERT_FALSE(r.Run({'Z', KeyEnter, KeyShiftTab}));
    EXPECT_EQ(r.Messages(), std::vector<std::string>{"Write Error On Record #:  1"});
    EXPECT_EQ(r.FileBytes(), r.original);
    EXPECT_EQ(r.Chars(2, 2, 10), "SMITH     ");
    // A second edit starts from the value the file holds.
    BrowserRun again(NameAndAge(), fieldView);
    WriteCounter failing(again, EIO);
    ASSERT_FALSE(again.Run({'Z', KeyEnter, KeyShiftTab, KeyEnter}));
    EXPECT_EQ(again.Chars(2, 2, 10), "SMITH     ");
  }
}

TEST(FieldEdit, FieldReachingPastTheRecordIsEditedOnlyUpToItsEnd) {
  // Descriptors of 5 + 10 bytes in records of 9: field B has 3 bytes in the record.
  TableBuilder b;
  b.AddField("A", 'C', 5).AddField("B", 'C', 10).RecordLength(9);
  b.AddRawRecord(" aaaaabbb").AddRawRecord(" cccccddd");
  for (bool fieldView : {true, false}) {
    BrowserRun r(b, fieldView);
    ASSERT_FALSE(r.Run({KeyTab, 'X', KeyEnd, 'Y', KeyEnter, KeyShiftTab}));
    EXPECT_EQ(r.FileBytes(), WithRecordBytes(r, 1, 7, "XbY"));
    EXPECT_EQ(r.FileBytes().size(), r.original.size());
    EXPECT_EQ(r.Chars(2, 8, 10), "XbY       ");
  }
}

// With nothing typed, Ctrl-Z in the editor is the browser's: the last change goes.
TEST(FieldEdit, CtrlZWithNothingTypedUndoesTheLastChange) {
  for (bool fieldView : {true, false}) {
    BrowserRun r(NameAndAge(), fieldView);
    ASSERT_FALSE(r.Run({'A', KeyEnter, KeyShiftTab, KeyEnter, KeyCtrlZ}));
    EXPECT_EQ(r.FileBytes(), r.original) << fieldView;
    EXPECT_EQ(r.session.browser.currentField, 1) << fieldView;
  }
}

// A field of 300 bytes: its cell shows what fits, the field view marks that more follows,
// and the editor scrolls sideways over every byte, End going to the last.
TEST(FieldEdit, AFieldWiderThanTheScreenIsEditedOverEveryByte) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += static_cast<char>('a' + i % 26);
  TableBuilder b;
  b.AddField("TEXT", 'C', 300);
  b.AddRecord({text}).AddRecord({"second"}).AddRecord({"third"});
  const struct {
    std::vector<int> keys;
    int position;  // in record 1, from 1
    std::string bytes;
  } cases[] = {
      {{KeyEnter, KeyEnd, 'Z', KeyEnter}, 301, "Z"},
      {std::vector<int>{KeyEnter} + Repeat(KeyRight, 99) + Keys("Q\r"), 101, "Q"},
      {std::vector<int>{'y', KeyEnter}, 2, "y"},
  };
  for (bool fieldView : {true, false}) {
    SCOPED_TRACE(fieldView ? "field view" : "list view");
    BrowserRun shown(b, fieldView);
    ASSERT_FALSE(shown.Run({KeyEnter, KeyEnd}));  // waits in the editor
    // the cell from column 2 to 79 (the list view's to 80) shows the field's last bytes, the
    // cursor on the last
    const int cells = fieldView ? 78 : 79;
    EXPECT_EQ(shown.Chars(2, 2, cells), text.substr(static_cast<size_t>(300 - cells)));
    EXPECT_EQ(shown.console.grid().cursorColumn, 1 + cells);
    if (fieldView) {
      EXPECT_EQ(shown.Chars(2, 80, 1), "\xAF");
    } else {
      EXPECT_EQ(shown.Text(3), "│second");
      EXPECT_EQ(shown.Text(4), "│third");
    }
    for (const auto& c : cases) {
      BrowserRun r(b, fieldView);
      ASSERT_FALSE(r.Run(c.keys));
      EXPECT_EQ(r.FileBytes(), WithRecordBytes(r, 1, c.position, c.bytes)) << c.position;
      EXPECT_EQ(r.Chars(2, 2, 5), (c.position == 2 ? "y" : "a") + text.substr(1, 4));
    }
  }
}

TEST(DeletionFlag, DelSwitchesTheFlagOfTheRecordAndWalksDownInTheListView) {
  struct Case {
    std::vector<int> keys;
    std::string flags;  // of records 1-3 in the file
    int row;
  };
  const std::vector<Case> cases = {
      {{KeyDel}, "*  ", 3},
      {{KeyDel, KeyUp, KeyDel}, "   ", 3},
      {{KeyDel, KeyDel, KeyDel}, "***", 4},  // stays on the last record
      {{KeyDel, KeyDel, KeyDel, KeyDel}, "** ", 4},
  };
  for (const Case& c : cases) {
    BrowserRun r(NameAndAge(), false);
    ASSERT_FALSE(r.Run(c.keys));
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    // Only the flag bytes change.
    std::string expected = r.original;
    for (int n = 1; n <= 3; ++n)
      expected[static_cast<size_t>(r.session.table.header.headerLength()) +
               static_cast<size_t>(n - 1) * r.session.table.header.recordLength()] = c.flags[n - 1];
    EXPECT_EQ(r.FileBytes(), expected);
    EXPECT_EQ(r.session.browser.cursorRow, c.row);
    for (int n = 1; n <= 3; ++n)
      EXPECT_EQ(r.console.grid().Char(1 + n, 1), c.flags[n - 1] == '*' ? '*' : 0xB3) << n;
    EXPECT_EQ(r.FileBytes().size(), r.original.size());
  }
}

TEST(DeletionFlag, FieldViewShowsTheStateWord) {
  BrowserRun r(NameAndAge());
  ASSERT_FALSE(r.Run({KeyPgDn, KeyDel}));
  EXPECT_EQ(r.FileBytes(), WithRecordBytes(r, 2, 1, "*"));
  EXPECT_EQ(r.Text(25).substr(0, 12), "2/3 Deleted ");
  BrowserRun back(NameAndAge());
  ASSERT_FALSE(back.Run({KeyDel, KeyDel}));
  EXPECT_EQ(back.FileBytes(), back.original);
  EXPECT_EQ(back.Text(25).substr(0, 11), "1/3 Active ");
}

TEST(DeletionFlag, FailedWriteIsReportedAndTheFlagKept) {
  for (bool fieldView : {true, false}) {
    BrowserRun r(NameAndAge(), fieldView);
    WriteCounter counter(r, EIO);
    ASSERT_FALSE(r.Run({KeyDel}));
    EXPECT_EQ(r.Messages(), std::vector<std::string>{"Write Error On Record #:  1"});
    EXPECT_EQ(r.FileBytes(), r.original);
    EXPECT_EQ(r.Text(2).substr(0, 3), "│");
    if (fieldView) {
      EXPECT_EQ(r.Text(25).substr(0, 11), "1/3 Active ");
    }
  }
}

}  // namespace
}  // namespace tabulon::testing
