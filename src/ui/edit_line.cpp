#include "ui/edit_line.h"

#include <algorithm>

#include "platform/key_codes.h"

namespace tabulon::ui {

namespace {

bool IsPadding(char c) {
  return c == ' ' || c == '\0';
}

// One line edit's text, cursor and mode, and what each key does to them. The working text
// never grows past the field: every change keeps its length at most the width, and
// positions beyond its end show blanks. The cursor stands on the first byte of a
// character, or on a blank beyond the text.
class LineEditor {
 public:
  // What the edit does once a key is handled.
  enum class After { Redraw, Wait, End };

  LineEditor(Ui& ui, std::string_view text, int cursor, const LineOptions& options)
      : ui_(ui),
        options_(options),
        original_(text),
        width_(static_cast<int>(text.size())),
        visible_(options.visibleCells > 0 ? std::min(options.visibleCells, width_) : width_),
        // the cursor stays inside the field; a field of no cells still has its cursor at 1
        cursor_(std::clamp(cursor, 1, std::max(width_, 1))),
        work_(original_) {
    ui_.lineEdited = cursor > 1;
    while (!work_.empty() && IsPadding(work_.back())) work_.pop_back();
    cursor_ = CharacterStart(cursor_);
    ui_.screen().ShowCursor(platform::CursorShape::Underline);
  }

  void Draw(int row, int column) {
    ScrollToCursor();
    std::string field = work_;
    // blanks after the field's end where the first cell had to move on to a character's start
    field.resize(static_cast<size_t>(std::max(width_, scroll_ + visible_)), ' ');
    // the bytes after the last cell only tell whether a character runs on past it
    ui_.screen().PutTableText(std::string_view(field).substr(static_cast<size_t>(scroll_)),
                              static_cast<size_t>(visible_), row, column, ui_.colours().text,
                              options_.page);
    ui_.screen().PlaceCursor(row, column + cursor_ - 1 - scroll_);
  }

  After Key(int key) {
    if (quoting_) return QuotedKey(key);
    if (std::find(options_.endKeys.begin(), options_.endKeys.end(), key) !=
        options_.endKeys.end()) {
      SetInsert(false);
      exitKey_ = key;
      return After::End;
    }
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
          cursor_ = PreviousStart(cursor_);
          DeleteAtCursor();
        }
        return After::Redraw;
      case KeyCtrlU:
      case KeyCtrlY:
        // the shell's kill-line keys: the whole text goes
        work_.clear();
        cursor_ = 1;
        ui_.lineEdited = true;
        return After::Redraw;
      case KeyCtrlV:
        if (!options_.quotedInsert) break;
        quoting_ = true;
        return After::Wait;
      default:
        if (key < 0 && key != KeyOtherCharacter) return ExtendedKey(key);
        if (key > 0 && key < 32) break;
        return TypeCharacter(key);
    }
    // a control character nobody uses: never stored by accident
    ui_.Beep();
    return After::Wait;
  }

  LineEdit Result() {
    if (cursor_ != 0 && static_cast<int>(work_.size()) < width_)
      work_.resize(static_cast<size_t>(width_), ' ');
    return LineEdit{work_, cursor_, exitKey_, ui_.lineEdited};
  }

 private:
  // The bytes of the character that starts at byte `at` (from 0) of the working text; a
  // byte that begins no well-formed character, and a blank beyond the text, are one.
  int CharacterLength(size_t at) const {
    if (at >= work_.size()) return 1;
    return static_cast<int>(platform::CharacterLength(work_, at, options_.page));
  }
  // The start of the character that holds position p.
  int CharacterStart(int p) const {
    int start = 1;
    while (start <= static_cast<int>(work_.size())) {
      const int next = start + CharacterLength(static_cast<size_t>(start - 1));
      if (next > p) return start;
      start = next;
    }
    return p;
  }
  int PreviousStart(int p) const { return CharacterStart(p - 1); }
  int NextStart(int p) const { return p + CharacterLength(static_cast<size_t>(p - 1)); }

  // Keeps the cursor's cell on the screen, the first cell on a character's first byte.
  void ScrollToCursor() {
    if (visible_ >= width_) {
      scroll_ = 0;
      return;
    }
    if (cursor_ - 1 < scroll_) scroll_ = cursor_ - 1;
    if (cursor_ > scroll_ + visible_) {
      const int least = cursor_ - visible_;
      scroll_ = CharacterStart(least + 1) - 1;
      if (scroll_ < least) scroll_ = NextStart(scroll_ + 1) - 1;
    }
  }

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
        if (cursor_ > 1) cursor_ = PreviousStart(cursor_);
        break;
      case KeyRight:
        if (NextStart(cursor_) <= width_) cursor_ = NextStart(cursor_);
        break;
      case KeyHome:
        cursor_ = 1;
        break;
      case KeyEnd:
        cursor_ = CharacterStart(std::max(width_, 1));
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

  // The key after Ctrl-V: a control character goes in as its byte; any other character as
  // typed; an extended key is refused.
  After QuotedKey(int key) {
    quoting_ = false;
    if (key > 0 && key < 32) return Type(std::string(1, static_cast<char>(key)));
    if (key < 0 && key != KeyOtherCharacter) {
      ui_.Beep();
      return After::Wait;
    }
    return TypeCharacter(key);
  }

  // What a character key puts in: its byte, or in another code page than CP437 the bytes
  // of its character there.
  After TypeCharacter(int key) {
    if (options_.page == platform::CodePage::Cp437) {
      if (key > 0) return Type(std::string(1, static_cast<char>(key)));
      ui_.Beep();
      return After::Wait;
    }
    const std::string typed =
        platform::EncodeCharacter(options_.page, platform::KeyCharacter(ui_.console(), key));
    if (typed.empty()) {
      ui_.Beep();
      return After::Wait;
    }
    return Type(typed);
  }

  // The bytes of one typed character, inserted at the cursor or written over the one
  // character there.
  After Type(const std::string& typed) {
    const int n = static_cast<int>(typed.size());
    const size_t at = static_cast<size_t>(cursor_ - 1);
    // a character typed beyond the text lands where the cursor stands, blanks before it
    std::string changed = work_;
    if (changed.size() < at) changed.resize(at, ' ');
    if (insert_) {
      if (cursor_ + n - 1 > width_ || static_cast<int>(changed.size()) + n > width_) {
        // The field is full: the character is dropped and the edit goes on overwriting.
        SetInsert(false);
        return After::Wait;
      }
      changed.insert(at, typed);
    } else {
      if (cursor_ > width_) return After::Redraw;  // a field of no cells takes no characters
      const size_t replaced =
          at < work_.size() ? static_cast<size_t>(CharacterLength(at)) : size_t{0};
      changed.replace(at, replaced, typed);
      // what moves past the field's end must be blanks: nothing typed pushes text out
      if (changed.size() > static_cast<size_t>(width_)) {
        const std::string_view dropped =
            std::string_view(changed).substr(static_cast<size_t>(width_));
        if (!std::all_of(dropped.begin(), dropped.end(), IsPadding)) {
          ui_.Beep();
          return After::Wait;
        }
        changed.resize(static_cast<size_t>(width_));
      }
    }
    work_ = std::move(changed);
    ui_.lineEdited = true;
    cursor_ = CharacterStart(std::min(cursor_ + n, std::max(width_, cursor_)));
    return After::Redraw;
  }

  void SetInsert(bool on) {
    insert_ = on;
    ui_.screen().ShowCursor(on ? platform::CursorShape::Block : platform::CursorShape::Underline);
  }

  // The character at the cursor goes, and as many blanks come at the end, so that the
  // working text does not shrink; beyond the text one blank is appended.
  void DeleteAtCursor() {
    const size_t at = static_cast<size_t>(cursor_ - 1);
    if (at < work_.size()) {
      const size_t n = static_cast<size_t>(CharacterLength(at));
      work_.erase(at, n);
      work_.append(n, ' ');
    } else {
      work_ += ' ';
    }
    ui_.lineEdited = true;
  }

  Ui& ui_;
  const LineOptions& options_;
  const std::string original_;
  const int width_;
  const int visible_;
  int cursor_;      // from 1; 0 once Esc has ended the edit
  int scroll_ = 0;  // the bytes before the field's first cell on the screen
  std::string work_;
  bool insert_ = false;
  bool quoting_ = false;  // Ctrl-V came: the next key is written as it is
  int exitKey_ = KeyEnter;
};

}  // namespace

LineEdit EditLine(Ui& ui, std::string_view text, int cursor, const LineOptions& options) {
  const int row = ui.screen().cursorRow();
  const int column = ui.screen().cursorColumn();
  LineEditor editor(ui, text, cursor, options);
  LineEditor::After after = LineEditor::After::Redraw;
  if (options.firstKey != 0) {
    ui.lastKey = LastKeyOf(options.firstKey);
    after = editor.Key(options.firstKey);
    // the field is shown once whatever became of the key
    if (after == LineEditor::After::Wait) after = LineEditor::After::Redraw;
  }
  for (; after != LineEditor::After::End;) {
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
