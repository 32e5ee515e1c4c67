#include "ui/edit_line.h"

#include <algorithm>

#include "platform/key_codes.h"

namespace tabulon::ui {

namespace {

// One line edit's text, cursor and mode, and what each key does to them. The working text
// never grows past the field: every change keeps its length at most the width, and
// positions beyond its end show blanks.
class LineEditor {
 public:
  // What the edit does once a key is handled.
  enum class After { Redraw, Wait, End };

  LineEditor(Ui& ui, std::string_view text, int cursor, platform::CodePage page)
      : ui_(ui),
        page_(page),
        original_(text),
        width_(static_cast<int>(text.size())),
        // the cursor stays inside the field; a field of no cells still has its cursor at 1
        cursor_(std::clamp(cursor, 1, std::max(width_, 1))),
        work_(original_) {
    ui_.lineEdited = cursor > 1;
    while (!work_.empty() && (work_.back() == ' ' || work_.back() == '\0')) work_.pop_back();
    ui_.screen().ShowCursor(platform::CursorShape::Underline);
  }

  void Draw(int row, int column) const {
    std::string field = work_;
    field.resize(static_cast<size_t>(width_), ' ');
    ui_.screen().PutTableText(field, row, column, ui_.colours().text, page_);
    ui_.screen().PlaceCursor(row, column + cursor_ - 1);
  }

  After Key(int key) {
    // what the key puts in: its byte, or in another code page than CP437 the bytes of its
    // character there
    std::string typed;
    if (page_ != platform::CodePage::Cp437 && (key == KeyOtherCharacter || key >= 32)) {
      typed = platform::EncodeCharacter(page_, platform::KeyCharacter(ui_.console(), key));
      if (typed.empty()) {
        ui_.Beep();
        return After::Wait;
      }
    }
    if (key < 0 && typed.empty()) return ExtendedKey(key);
    switch (key) {
      case KeyEnter:
        SetInsert(false);
        return After::End;
      case KeyEsc:
        work_ = original_;
        cursor_ = 0;
        exitKey_ = KeyEsc;
        return After::End;
      case KeyBackspace:
        if (cursor_ > 1) {
          --cursor_;
          DeleteAtCursor();
        }
        return After::Redraw;
      default:
        return Type(typed.empty() ? std::string(1, static_cast<char>(key)) : typed);
    }
  }

  LineEdit Result() {
    if (cursor_ != 0 && static_cast<int>(work_.size()) < width_)
      work_.resize(static_cast<size_t>(width_), ' ');
    return LineEdit{work_, cursor_, exitKey_, ui_.lineEdited};
  }

 private:
  After ExtendedKey(int key) {
    switch (key) {
      case KeyUp:
      case KeyPgUp:
      case KeyDown:
      case KeyPgDn:
        SetInsert(false);
        exitKey_ = key;
        return After::End;
      case KeyLeft:
        if (cursor_ > 1) --cursor_;
        break;
      case KeyRight:
        if (cursor_ < width_) ++cursor_;
        break;
      case KeyHome:
        cursor_ = 1;
        break;
      case KeyEnd:
        cursor_ = std::max(width_, 1);
        break;
      case KeyIns:
        SetInsert(!insert_);
        break;
      case KeyDel:
        DeleteAtCursor();
        break;
      default:
        ui_.Beep();
        break;
    }
    return After::Redraw;
  }

  // The bytes of one typed character, inserted or written over the cursor's cells.
  After Type(const std::string& typed) {
    const int n = static_cast<int>(typed.size());
    const std::string head = work_.substr(0, static_cast<size_t>(cursor_ - 1));
    if (insert_) {
      if (cursor_ + n - 1 > width_ || static_cast<int>(work_.size()) + n > width_) {
        // The field is full: the character is dropped and the edit goes on overwriting.
        SetInsert(false);
        return After::Wait;
      }
      const std::string rest =
          work_.size() >= static_cast<size_t>(cursor_) ? work_.substr(cursor_ - 1) : "";
      work_ = head + typed + rest;
    } else {
      if (cursor_ > width_) return After::Redraw;  // a field of no cells takes no characters
      if (cursor_ + n - 1 > width_) {
        // the character's bytes would run past the field's last cell
        ui_.Beep();
        return After::Wait;
      }
      const size_t after = static_cast<size_t>(cursor_ - 1 + n);
      const std::string rest = work_.size() > after ? work_.substr(after) : "";
      work_ = head + typed + rest;
    }
    ui_.lineEdited = true;
    cursor_ = std::min(cursor_ + n, std::max(width_, cursor_));
    return After::Redraw;
  }

  void SetInsert(bool on) {
    insert_ = on;
    ui_.screen().ShowCursor(on ? platform::CursorShape::Block : platform::CursorShape::Underline);
  }

  void DeleteAtCursor() {
    const std::string rest =
        work_.size() > static_cast<size_t>(cursor_) ? work_.substr(cursor_) : "";
    work_ = work_.substr(0, static_cast<size_t>(cursor_ - 1)) + rest + ' ';
    ui_.lineEdited = true;
  }

  Ui& ui_;
  const platform::CodePage page_;
  const std::string original_;
  const int width_;
  int cursor_;  // from 1; 0 once Esc has ended the edit
  std::string work_;
  bool insert_ = false;
  int exitKey_ = KeyEnter;
};

}  // namespace

LineEdit EditLine(Ui& ui, std::string_view text, int cursor, platform::CodePage page) {
  const int row = ui.screen().cursorRow();
  const int column = ui.screen().cursorColumn();
  LineEditor editor(ui, text, cursor, page);
  for (LineEditor::After after = LineEditor::After::Redraw; after != LineEditor::After::End;) {
    if (after == LineEditor::After::Redraw) editor.Draw(row, column);
    const int key = ui.WaitKey();
    ui.lastKey = LastKeyOf(key);
    after = editor.Key(key);
  }
  ui.exitKey = ui.lastKey;
  ui.screen().HideCursor();
  return editor.Result();
}

}  // namespace tabulon::ui
