#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/console.h"

namespace tabulon::platform {

// The console on the real terminal through curses: the grid is shown at the terminal's
// top-left, keys are decoded into key codes. There is one at a time; the terminal is
// given back when it is destroyed (and on a signal or a crash before that).
class TerminalConsole : public Console {
 public:
  // Takes the terminal, or gives nullptr and the reason when it cannot show a full
  // screen (TERM unset or unknown, no cursor addressing). Nothing is drawn then.
  static std::unique_ptr<TerminalConsole> Open(std::string* reason);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  int ReadKey() override;
  char32_t OtherCharacter() const override;
  void IdleWait() override;
  void Present() override;
  bool IsMonochrome() const override;
  void Beep() override;
  void Suspend() override;
  void Resume() override;
  CellGrid& grid() override { return grid_; }

  // Gives the terminal back: modes as they were, cursor shown, the alternate screen left.
  // Runs once; later calls do nothing.
  void Restore();

  struct Impl;

 private:
  explicit TerminalConsole(std::unique_ptr<Impl> impl);

  CellGrid grid_;
  std::unique_ptr<Impl> impl_;
};

// Takes the terminal and runs the program on it, restoring the terminal on every way out;
// a fatal error (an exception) is reported on standard error after the terminal is back.
// Returns the program's exit status, 1 when the terminal cannot be used, 2 after a fatal
// error.
int RunInTerminal(const std::function<int(TerminalConsole& console)>& program);

}  // namespace tabulon::platform
