#include "ui/edit_line.h"

#include <algorithm>

#include "platform/key_codes.h"

namespace tabulon::ui {

LineEdit EditLine(Ui& ui, std::string_view text, int cursor, platform::CodePage page) {
  Screen& screen = ui.screen();
  const int row = screen.cursorRow();
  const int column = screen.cursorColumn();
  const std::string original(text);
  const int width = static_cast<int>(text.size());

  ui.lineEdited = cursor > 1;
  // The cursor stays inside the field; a field of no cells still has its cursor at 1.
  cursor = std::clamp(cursor, 1, std::max(width, 1));
  std::string work = original;
  while (!work.empty() && (work.back() == ' ' || work.back() == '\0')) work.pop_back();
  bool insert = false;
  screen.ShowCursor(platform::CursorShape::Underline);
  auto setInsert = [&](bool on) {
    insert = on;
    screen.ShowCursor(on ? platform::CursorShape::Block : platform::CursorShape::Underline);
  };
  // The working text never grows past the field: every change keeps its length at most
  // the width, and positions beyond its end show blanks.
  auto deleteAtCursor = [&] {
    std::string rest = work.size() > static_cast<size_t>(cursor) ? work.substr(cursor) : "";
    work = work.substr(0, cursor - 1) + rest + ' ';
    ui.lineEdited = true;
  };

  int exitKey = KeyEnter;
  bool redraw = true;
  for (;;) {
    if (redraw) {
      std::string field = work;
      field.resize(width, ' ');
      screen.PutTableText(field, row, column, ui.colours().text, page);
      screen.PlaceCursor(row, column + cursor - 1);
    }
    redraw = true;
    const int key = ui.WaitKey();
    ui.lastKey = LastKeyOf(key);

    // what the key puts in: its byte, or in another code page than CP437 the bytes of its
    // character there
    std::string typed;
    if (page != platform::CodePage::Cp437 && (key == KeyOtherCharacter || key >= 32)) {
      typed = platform::EncodeCharacter(page, platform::KeyCharacter(ui.console(), key));
      if (typed.empty()) {
        ui.Beep();
        redraw = false;
        continue;
      }
    }

    if (key < 0 && typed.empty()) {
      if (key == KeyUp || key == KeyPgUp || key == KeyDown || key == KeyPgDn) {
        setInsert(false);
        exitKey = key;
        break;
      }
      if (key == KeyLeft) {
        if (cursor > 1) --cursor;
      } else if (key == KeyRight) {
        if (cursor < width) ++cursor;
      } else if (key == KeyHome) {
        cursor = 1;
      } else if (key == KeyEnd) {
        cursor = std::max(width, 1);
      } else if (key == KeyIns) {
        setInsert(!insert);
      } else if (key == KeyDel) {
        deleteAtCursor();
      } else {
        ui.Beep();
      }
      continue;
    }

    if (key == KeyEnter) {
      setInsert(false);
      break;
    }
    if (key == KeyEsc) {
      work = original;
      cursor = 0;
      exitKey = KeyEsc;
      break;
    }
    if (key == KeyBackspace) {
      if (cursor > 1) {
        --cursor;
        deleteAtCursor();
      }
      continue;
    }

    if (typed.empty()) typed = std::string(1, static_cast<char>(key));
    const int n = static_cast<int>(typed.size());
    const std::string head = work.substr(0, cursor - 1);
    if (insert) {
      if (cursor + n - 1 > width || static_cast<int>(work.size()) + n > width) {
        // The field is full: the character is dropped and the edit goes on overwriting.
        setInsert(false);
        redraw = false;
        continue;
      }
      std::string rest = work.size() >= static_cast<size_t>(cursor) ? work.substr(cursor - 1) : "";
      work = head + typed + rest;
    } else {
      if (cursor > width) continue;  // a field of no cells takes no characters
      if (cursor + n - 1 > width) {
        // the character's bytes would run past the field's last cell
        ui.Beep();
        redraw = false;
        continue;
      }
      const size_t after = static_cast<size_t>(cursor - 1 + n);
      std::string rest = work.size() > after ? work.substr(after) : "";
      work = head + typed + rest;
    }
    ui.lineEdited = true;
    cursor = std::min(cursor + n, std::max(width, cursor));
  }

  if (cursor != 0 && static_cast<int>(work.size()) < width) work.resize(width, ' ');
  ui.exitKey = ui.lastKey;
  screen.HideCursor();
  return LineEdit{work, cursor, exitKey, ui.lineEdited};
}

}  // namespace tabulon::ui
