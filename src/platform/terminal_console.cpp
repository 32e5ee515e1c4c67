#include "platform/terminal_console.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <signal.h>
#include <term.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <exception>
#include <vector>

#include "platform/code_pages.h"
#include "platform/cp437.h"
#include "platform/processes.h"
#include "platform/terminal_keys.h"

namespace tabulon::platform {

namespace {

// Who has the terminal in modes of their own.
enum Holder : int {
  Nobody,  // given back
  Curses,
  Child,  // a child program runs on it (or just ran); curses has let go
};

// What it takes to give the terminal back. It lives at file scope because the signal
// handlers must reach it; there is only ever one terminal. Everything here is prepared
// while the terminal is taken, so that restoring needs only write() and tcsetattr(),
// which a signal handler may call.
struct TerminalRestore {
  std::atomic<int> holder{Nobody};
  int fd = -1;
  bool haveModes = false;
  struct termios modes {};  // the terminal's modes before curses took it
  // attributes off, colours off, keypad off, cursor shown, then the alternate screen left
  char reset[512] = {};
  size_t resetLength = 0;
  size_t resetWithoutScreenLength = 0;  // up to the alternate screen's part
};

TerminalRestore restoreState;
static_assert(std::atomic<int>::is_always_lock_free);

// The one way the terminal is given back: on a normal end, on a fatal error and on a
// signal. Runs once until the terminal is taken again. After a child the terminal's own
// screen is already back (curses left it before the child started), so only what an
// ended child may have left behind is undone: its modes, colours, hidden cursor.
void RestoreTerminal() noexcept {
  const int holder = restoreState.holder.exchange(Nobody);
  if (holder == Nobody) return;
  const size_t length =
      holder == Curses ? restoreState.resetLength : restoreState.resetWithoutScreenLength;
  size_t written = 0;
  while (written < length) {
    ssize_t n = ::write(restoreState.fd, restoreState.reset + written, length - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  if (restoreState.haveModes) ::tcsetattr(restoreState.fd, TCSANOW, &restoreState.modes);
}

// Every signal whose default action ends the program, the crashes below aside.
std::vector<int> EndSignals() {
  std::vector<int> signals = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1,   SIGUSR2,
                              SIGALRM, SIGPIPE, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};
#ifdef SIGPOLL
  signals.push_back(SIGPOLL);
#endif
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
  return signals;
}

// Crashes restore too and then take their default action, core dump included. Builds
// with a sanitizer leave these to the sanitizer's own report.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int CrashSignals[] = {0};
#else
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};
#endif
// Sent to this process alone while a child program runs (the child's process group has
// the terminal, so Ctrl-C and Ctrl-\ there reach only the child), they do not end it.
constexpr int ChildSignals[] = {SIGINT, SIGQUIT};

// A child program still running is ended first, so that it is not left on the terminal.
extern "C" void OnEndSignal(int signal) {
  EndRunningChild(signal);
  RestoreTerminal();
  // the handler was reset to the default on entry; the signal is held while it runs and is
  // delivered again on return, ending the program as it would have
  ::raise(signal);
}

extern "C" void OnCrashSignal(int signal) {
  RestoreTerminal();
  // the handler was reset to the default on entry; the signal is delivered again on return
  ::raise(signal);
}

// A caught signal (unlike an ignored one) returns to its default in the child's exec.
extern "C" void OnSignalWhileChildRuns(int) {}

struct sigaction Handler(void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
  action.sa_flags = flags;
  return action;
}

int64_t MonotonicMs() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Milliseconds until the wall clock's next second, when a clock on the screen changes.
int MsToNextSecond() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return 1000 - static_cast<int>(ts.tv_nsec / 1000000);
}

void SleepMs(int ms) {
  struct timespec ts {};
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000;
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// The keyboard is looked at no more often than this while nothing arrives, so a run
// that polls once per record costs a clock read per poll, not a system call.
constexpr int PollIntervalMs = 20;
constexpr int EscapeDelayMs = 25;

bool CodesetIsUtf8() {
  const char* codeset = ::nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// The environment's locale; its character type from C.UTF-8 when the environment's is
// not UTF-8. False when no UTF-8 locale is to be had.
bool ChooseLocale() {
  std::setlocale(LC_ALL, "");
  if (CodesetIsUtf8()) return true;
  if (std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr && CodesetIsUtf8()) return true;
  std::setlocale(LC_CTYPE, "");
  return false;
}

// A terminfo string without its padding ("$<5>"), which only slow terminals need.
std::string WithoutPadding(const char* capability) {
  std::string out;
  if (capability == nullptr || capability == reinterpret_cast<const char*>(-1)) return out;
  for (const char* p = capability; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

std::string Capability(const char* name) {
  return WithoutPadding(tigetstr(name));
}

bool HasCapability(const char* name) {
  char* value = tigetstr(name);
  return value != nullptr && value != reinterpret_cast<char*>(-1);
}

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to curses' ANSI order.
short CursesColour(int pcColour) {
  constexpr short Ansi[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                             COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  return static_cast<short>(Ansi[pcColour & 7] + (pcColour & 8));
}

// The CP437 codes the terminal's line-drawing set can stand in for, by the set's
// letter (x vertical line, q horizontal line, l k m j corners, t u w v tees, n cross,
// a checkerboard, 0 block), when no UTF-8 locale is to be had.
struct LineDrawing {
  const char* codes;
  char letter;
};
constexpr LineDrawing LineDrawings[] = {
    {"\xB3\xBA", 'x'},
    {"\xC4\xCD", 'q'},
    {"\xDA\xD5\xD6\xC9", 'l'},
    {"\xBF\xB8\xB7\xBB", 'k'},
    {"\xC0\xD4\xD3\xC8", 'm'},
    {"\xD9\xBE\xBD\xBC", 'j'},
    {"\xC3\xC6\xC7\xCC", 't'},
    {"\xB4\xB5\xB6\xB9", 'u'},
    {"\xC2\xD1\xD2\xCB", 'w'},
    {"\xC1\xCF\xD0\xCA", 'v'},
    {"\xC5\xD8\xD7\xCE", 'n'},
    {"\xB0\xB1\xB2", 'a'},
    {"\xDB", '0'},
};

chtype LineDrawingGlyph(uint8_t code) {
  for (const LineDrawing& line : LineDrawings) {
    if (std::strchr(line.codes, static_cast<char>(code)) != nullptr) {
      return NCURSES_ACS(line.letter);
    }
  }
  return 0;
}

enum class ColourMode { Full, Eight, Mono };

// What a cell shows whose place a wide glyph of the cell before it takes.
constexpr char32_t CoveredCell = 0xFFFFFFFF;

// A glyph of the Basic Multilingual Plane that the terminal shows two cells wide, in a cell
// followed on the same row by its character's next byte, whose cell it then takes.
bool WideAt(const CellGrid& grid, int cellIndex, char32_t glyph) {
  if (glyph < 0x80 || glyph > 0xFFFF) return false;
  if (cellIndex % GridColumns == GridColumns - 1) return false;
  const int next = cellIndex + 1;
  return grid.Tag(next / GridColumns + 1, next % GridColumns + 1) == Utf8Continuation &&
         ::wcwidth(static_cast<wchar_t>(glyph)) == 2;
}

}  // namespace

struct TerminalConsole::Impl {
  SCREEN* screen = nullptr;
  bool utf8 = true;
  ColourMode colourMode = ColourMode::Mono;

  // one row per attribute byte: what curses shows it as
  std::array<attr_t, 256> attributes{};
  std::array<short, 256> pairs{};
  // one row per CP437 code: the glyph shown, wide (UTF-8) or narrow (line-drawing set)
  std::array<wchar_t, 256> glyphs{};
  std::array<chtype, 256> narrowGlyphs{};

  std::array<uint8_t, GridBytes> presented{};  // what the terminal shows now
  // the glyph of each cell shown now: a cell of table text can change its glyph while its
  // byte stays (a UTF-8 character's first byte shows the bytes after it)
  std::array<char32_t, GridRows * GridColumns> presentedGlyphs{};
  bool presentedValid = false;
  bool tooSmall = false;
  int noticeLines = 0;
  int noticeColumns = 0;
  int cursorMode = -1;  // curs_set value last sent; -1 unknown

  KeyDecoder decoder;
  std::deque<int> keys;
  char32_t otherCharacter = 0;  // the character of the last KeyOtherCharacter handed out
  int64_t lastEmptyPollMs = -PollIntervalMs;

  bool suspended = false;
  bool restored = false;
  std::vector<int> endSignals;
  std::vector<struct sigaction> previousEnd;
  struct sigaction previousCrash[std::size(CrashSignals)]{};
  struct sigaction previousChild[std::size(ChildSignals)]{};

  void InstallHandlers();
  void RemoveHandlers();
  void ChooseColours();
  void BuildGlyphs();
  void PrepareReset();
  void DrawCell(int cellIndex, uint8_t ch, bool tableText, char32_t glyph, uint8_t attr,
                bool wide = false);
  void ShowSizeNotice();
  void ForgetScreen();
};

void TerminalConsole::Impl::InstallHandlers() {
  endSignals = EndSignals();
  previousEnd.assign(endSignals.size(), {});
  for (size_t i = 0; i < endSignals.size(); ++i) {
    // a signal ignored from the start (nohup) cannot end the program and stays ignored
    ::sigaction(endSignals[i], nullptr, &previousEnd[i]);
    if (previousEnd[i].sa_handler == SIG_IGN) continue;
    struct sigaction action = Handler(OnEndSignal, SA_RESETHAND);
    ::sigaction(endSignals[i], &action, nullptr);
  }
  for (size_t i = 0; i < std::size(CrashSignals); ++i) {
    if (CrashSignals[i] == 0) continue;
    struct sigaction action = Handler(OnCrashSignal, SA_RESETHAND);
    ::sigaction(CrashSignals[i], &action, &previousCrash[i]);
  }
}

void TerminalConsole::Impl::RemoveHandlers() {
  for (size_t i = 0; i < endSignals.size(); ++i) {
    ::sigaction(endSignals[i], &previousEnd[i], nullptr);
  }
  for (size_t i = 0; i < std::size(CrashSignals); ++i) {
    if (CrashSignals[i] != 0) ::sigaction(CrashSignals[i], &previousCrash[i], nullptr);
  }
}

// Attribute byte: foreground in bits 0-3, background in bits 4-7 (bit 7 a bright
// background, never blinking).
void TerminalConsole::Impl::ChooseColours() {
  const char* noColour = std::getenv("NO_COLOR");
  bool wanted = noColour == nullptr || noColour[0] == '\0';
  colourMode = ColourMode::Mono;
  if (wanted && has_colors() && start_color() == OK && COLORS >= 8 && COLOR_PAIRS >= 64) {
    colourMode = COLORS >= 16 && COLOR_PAIRS >= 256 ? ColourMode::Full : ColourMode::Eight;
    // pair 0 is then attribute 7, grey on black
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  }
  for (int attr = 0; attr < 256; ++attr) {
    int fg = attr & 15;
    int bg = attr >> 4;
    switch (colourMode) {
      case ColourMode::Full:
        pairs[attr] = static_cast<short>(attr ^ 7);
        attributes[attr] = A_NORMAL;
        if (pairs[attr] != 0) init_pair(pairs[attr], CursesColour(fg), CursesColour(bg));
        break;
      case ColourMode::Eight: {
        // the bright background is lost; a bright foreground shows bold
        pairs[attr] = static_cast<short>((((bg & 7) << 3) | (fg & 7)) ^ 7);
        attributes[attr] = (fg & 8) != 0 ? A_BOLD : A_NORMAL;
        if (pairs[attr] != 0) init_pair(pairs[attr], CursesColour(fg & 7), CursesColour(bg & 7));
        break;
      }
      case ColourMode::Mono: {
        // a black or blue background shows as text (underlined for a blue foreground on
        // black), any other as reverse video; a bright foreground is bold
        pairs[attr] = 0;
        const bool asText = (bg & 7) == 0 || (bg & 7) == 1;
        attr_t rendition = asText ? A_NORMAL : A_REVERSE;
        if (asText && (bg & 7) == 0 && (fg & 7) == 1) rendition |= A_UNDERLINE;
        attributes[attr] = rendition | ((fg & 8) != 0 ? A_BOLD : A_NORMAL);
        break;
      }
    }
  }
}

void TerminalConsole::Impl::BuildGlyphs() {
  for (int code = 0; code < 256; ++code) {
    auto c = static_cast<uint8_t>(code);
    char32_t u = code == 0 ? U' ' : Cp437ToUnicode(c);
    // a glyph the terminal would draw two cells wide (or none) would shift the row
    glyphs[code] = ::wcwidth(static_cast<wchar_t>(u)) == 1 ? static_cast<wchar_t>(u) : L'?';
    if (code == 0) {
      narrowGlyphs[code] = ' ';
    } else if (code >= 0x20 && code < 0x7F) {
      narrowGlyphs[code] = static_cast<chtype>(code);
    } else {
      chtype line = LineDrawingGlyph(c);
      narrowGlyphs[code] = line != 0 ? line : static_cast<chtype>('?');
    }
  }
}

void TerminalConsole::Impl::PrepareReset() {
  std::string reset =
      Capability("sgr0") + Capability("op") + Capability("rmkx") + Capability("cnorm");
  restoreState.resetWithoutScreenLength = std::min(reset.size(), sizeof restoreState.reset);
  if (HasCapability("rmcup")) {
    reset += Capability("rmcup");
  } else if (HasCapability("cup")) {
    // no alternate screen: leave the cursor below the grid so the shell's prompt follows it
    reset += WithoutPadding(tiparm(tigetstr("cup"), GridRows - 1, 0));
    reset += "\r\n";
  }
  size_t n = std::min(reset.size(), sizeof restoreState.reset);
  std::memcpy(restoreState.reset, reset.data(), n);
  restoreState.resetLength = n;
}

// Program text looks its CP437 code up in the tables; a cell of table text in another code
// page shows the glyph its code page gives, '?' where the terminal cannot show it in one
// cell (or in two, for a wide glyph that is given the next cell too).
void TerminalConsole::Impl::DrawCell(int cellIndex, uint8_t ch, bool tableText, char32_t glyph,
                                     uint8_t attr, bool wide) {
  int y = cellIndex / GridColumns;
  int x = cellIndex % GridColumns;
  if (utf8) {
    wchar_t shown = glyphs[ch];
    if (tableText) {
      const int width = ::wcwidth(static_cast<wchar_t>(glyph));
      shown = width == 1 || (wide && width == 2) ? static_cast<wchar_t>(glyph) : L'?';
    }
    wchar_t text[2] = {shown, L'\0'};
    cchar_t cell;
    setcchar(&cell, text, attributes[attr], pairs[attr], nullptr);
    // the bottom-right cell reports an error for the cursor it cannot advance; it is drawn
    mvwadd_wch(stdscr, y, x, &cell);
  } else {
    wattr_set(stdscr, attributes[attr], pairs[attr], nullptr);
    chtype narrow = narrowGlyphs[ch];
    if (tableText) narrow = glyph >= 0x20 && glyph < 0x7F ? static_cast<chtype>(glyph) : '?';
    mvwaddch(stdscr, y, x, narrow);
  }
}

void TerminalConsole::Impl::ShowSizeNotice() {
  if (tooSmall && noticeLines == LINES && noticeColumns == COLS) return;
  tooSmall = true;
  noticeLines = LINES;
  noticeColumns = COLS;
  presentedValid = false;
  std::string text = "Please make the terminal at least 80 x 25 (it is " + std::to_string(COLS) +
                     " x " + std::to_string(LINES) + ")";
  wattr_set(stdscr, A_NORMAL, 0, nullptr);
  werase(stdscr);
  mvwaddnstr(stdscr, 0, 0, text.c_str(), COLS);
  if (cursorMode != 0) curs_set(0);
  cursorMode = 0;
  leaveok(stdscr, TRUE);
  wrefresh(stdscr);
}

// The next presentation clears the terminal and sends every cell.
void TerminalConsole::Impl::ForgetScreen() {
  presentedValid = false;
  cursorMode = -1;
  wattr_set(stdscr, A_NORMAL, 0, nullptr);
  werase(stdscr);
  clearok(curscr, TRUE);
}

TerminalConsole::TerminalConsole(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<TerminalConsole> TerminalConsole::Open(std::string* reason) {
  constexpr const char* Need = "TABULON needs a full-screen terminal of at least 80 x 25";
  auto impl = std::make_unique<Impl>();
  impl->utf8 = ChooseLocale();

  const char* term = std::getenv("TERM");
  if (term == nullptr || term[0] == '\0') {
    *reason = std::string("TERM is not set; ") + Need;
    return nullptr;
  }
  int status = 0;
  if (setupterm(term, STDOUT_FILENO, &status) != OK) {
    *reason = std::string("the terminal type \"") + term + "\" is not known here; " + Need;
    return nullptr;
  }
  bool addressable = HasCapability("cup");
  del_curterm(cur_term);
  if (!addressable) {
    *reason = std::string("the terminal \"") + term + "\" cannot place the cursor; " + Need;
    return nullptr;
  }
  // drawn into a file or a pipe, the screen would wait forever for a size it never gets
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    *reason = "standard input and output must be a terminal";
    return nullptr;
  }

  restoreState.fd = STDOUT_FILENO;
  restoreState.haveModes = ::tcgetattr(restoreState.fd, &restoreState.modes) == 0;
  // before curses starts, so that it keeps these handlers and adds none of its own
  impl->InstallHandlers();
  impl->screen = newterm(term, stdout, stdin);
  if (impl->screen == nullptr) {
    impl->RemoveHandlers();
    *reason = std::string("the terminal \"") + term + "\" cannot be set up; " + Need;
    return nullptr;
  }
  set_term(impl->screen);
  impl->PrepareReset();
  restoreState.holder = Curses;

  raw();  // Ctrl-C is the key 3, Ctrl-S and Ctrl-Q are keys too
  noecho();
  nonl();  // Enter arrives as CR
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  // a frame is always sent whole, even while keys are waiting
  typeahead(-1);
  set_escdelay(EscapeDelayMs);
  leaveok(stdscr, TRUE);
  impl->ChooseColours();
  impl->BuildGlyphs();
  impl->decoder.Setup();
  impl->ForgetScreen();
  return std::unique_ptr<TerminalConsole>(new TerminalConsole(std::move(impl)));
}

TerminalConsole::~TerminalConsole() {
  Restore();
  if (impl_->screen != nullptr) delscreen(impl_->screen);
}

void TerminalConsole::Restore() {
  Impl& s = *impl_;
  if (s.restored) return;
  s.restored = true;
  if (s.suspended) {
    for (size_t i = 0; i < std::size(ChildSignals); ++i) {
      ::sigaction(ChildSignals[i], &s.previousChild[i], nullptr);
    }
  }
  RestoreTerminal();
  s.RemoveHandlers();
}

int TerminalConsole::ReadKey() {
  Impl& s = *impl_;
  if (s.keys.empty() && !s.suspended && !s.restored) {
    int64_t now = MonotonicMs();
    if (now - s.lastEmptyPollMs >= PollIntervalMs) {
      KeyDecoder::ReadResult read = s.decoder.Read(0, s.keys);
      if (read.resized) {
        s.ForgetScreen();
        Present();
      }
      if (s.keys.empty()) s.lastEmptyPollMs = now;
    }
  }
  if (s.keys.empty()) return 0;
  int key = s.keys.front();
  s.keys.pop_front();
  if (key == KeyOtherCharacter) s.otherCharacter = s.decoder.TakeOtherCharacter();
  return key;
}

void TerminalConsole::IdleWait() {
  Impl& s = *impl_;
  if (s.suspended || s.restored) return;
  Present();
  if (!s.keys.empty()) return;
  int waitMs = MsToNextSecond();
  int64_t start = MonotonicMs();
  KeyDecoder::ReadResult read = s.decoder.Read(waitMs, s.keys);
  if (read.resized) {
    s.ForgetScreen();
    Present();
  }
  if (!read.gotInput) {
    s.lastEmptyPollMs = MonotonicMs();
    // The terminal answered at once with nothing: its input has ended or a signal
    // broke the wait. Sleep out the rest, so a caller's loop cannot spin.
    int elapsed = static_cast<int>(s.lastEmptyPollMs - start);
    if (elapsed < waitMs - 1) SleepMs(waitMs - elapsed);
  }
}

void TerminalConsole::Present() {
  Impl& s = *impl_;
  if (s.suspended || s.restored) return;
  if (LINES < GridRows || COLS < GridColumns) {
    s.ShowSizeNotice();
    return;
  }
  if (s.tooSmall) {
    s.tooSmall = false;
    s.ForgetScreen();
  }
  const auto& cells = grid_.bytes();
  auto glyphOf = [&](int i) {
    return grid_.Tag(i / GridColumns + 1, i % GridColumns + 1) != 0 ? grid_.Glyph(i) : 0;
  };
  auto changed = [&](int i, char32_t glyph) {
    return !s.presentedValid || s.presented[i * 2] != cells[i * 2] ||
           s.presented[i * 2 + 1] != cells[i * 2 + 1] ||
           s.presentedGlyphs[static_cast<size_t>(i)] != glyph;
  };
  for (int i = 0; i < GridRows * GridColumns; ++i) {
    uint8_t ch = cells[i * 2];
    uint8_t attr = cells[i * 2 + 1];
    const char32_t glyph = glyphOf(i);
    const bool tableText = grid_.Tag(i / GridColumns + 1, i % GridColumns + 1) != 0;
    if (tableText && s.utf8 && WideAt(grid_, i, glyph)) {
      // The glyph takes this cell and the next, its character's second byte: both are
      // drawn together, and the second is remembered as covered.
      if (changed(i, glyph) || changed(i + 1, CoveredCell)) {
        s.DrawCell(i, ch, true, glyph, attr, true);
        s.presentedGlyphs[static_cast<size_t>(i)] = glyph;
        s.presentedGlyphs[static_cast<size_t>(i + 1)] = CoveredCell;
      }
      ++i;
      continue;
    }
    if (!changed(i, glyph)) continue;
    s.DrawCell(i, ch, tableText, glyph, attr);
    s.presentedGlyphs[static_cast<size_t>(i)] = glyph;
  }
  s.presented = cells;
  s.presentedValid = true;

  bool show = grid_.cursorVisible && grid_.cursorRow >= 1 && grid_.cursorRow <= GridRows &&
              grid_.cursorColumn >= 1 && grid_.cursorColumn <= GridColumns;
  // curs_set 1 is the normal (underline) cursor, 2 the very visible (block) one
  int mode = show ? (grid_.cursorShape == CursorShape::Block ? 2 : 1) : 0;
  if (mode != s.cursorMode) {
    if (curs_set(mode) == ERR && mode == 2) curs_set(1);
    s.cursorMode = mode;
  }
  leaveok(stdscr, show ? FALSE : TRUE);
  if (show) wmove(stdscr, grid_.cursorRow - 1, grid_.cursorColumn - 1);
  wrefresh(stdscr);
}

char32_t TerminalConsole::OtherCharacter() const {
  return impl_->otherCharacter;
}

bool TerminalConsole::IsMonochrome() const {
  return impl_->colourMode == ColourMode::Mono;
}

void TerminalConsole::Beep() {
  Impl& s = *impl_;
  // the bell goes out at once, without waiting for the next presentation
  if (!s.suspended && !s.restored) beep();
}

void TerminalConsole::Suspend() {
  Impl& s = *impl_;
  if (s.suspended || s.restored) return;
  for (size_t i = 0; i < std::size(ChildSignals); ++i) {
    ::sigaction(ChildSignals[i], nullptr, &s.previousChild[i]);
    if (s.previousChild[i].sa_handler == SIG_IGN) continue;
    struct sigaction action = Handler(OnSignalWhileChildRuns, SA_RESTART);
    ::sigaction(ChildSignals[i], &action, nullptr);
  }
  endwin();
  restoreState.holder = Child;
  s.suspended = true;
}

void TerminalConsole::Resume() {
  Impl& s = *impl_;
  if (!s.suspended || s.restored) return;
  s.suspended = false;
  for (size_t i = 0; i < std::size(ChildSignals); ++i) {
    ::sigaction(ChildSignals[i], &s.previousChild[i], nullptr);
  }
  restoreState.holder = Curses;
  // the child wrote over the screen: curses takes the terminal back and sends everything
  s.ForgetScreen();
  Present();
}

int RunInTerminal(const std::function<int(TerminalConsole&)>& program) {
  std::string reason;
  std::unique_ptr<TerminalConsole> console = TerminalConsole::Open(&reason);
  if (console == nullptr) {
    std::fprintf(stderr, "tabulon: %s\n", reason.c_str());
    return 1;
  }
  try {
    const int status = program(*console);
    console->Restore();
    return status;
  } catch (const std::exception& e) {
    console->Restore();
    std::fprintf(stderr, "tabulon: fatal error: %s\n", e.what());
  } catch (...) {
    console->Restore();
    std::fprintf(stderr, "tabulon: fatal error\n");
  }
  return 2;
}

}  // namespace tabulon::platform
