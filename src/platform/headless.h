#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/printer.h"
#include "platform/processes.h"

namespace tabulon::platform {

// Thrown when the program waits for a key after the script has run out.
// what() holds the screen as it stood then.
class KeyScriptExhausted : public std::runtime_error {
 public:
  explicit KeyScriptExhausted(const std::string& screen)
      : std::runtime_error("the program waits for a key after the script ran out:\n" + screen) {}
};

// The headless console: the in-memory grid and a scripted keyboard. The script types
// like a person: the next key becomes readable only after the program has waited
// (IdleWait), so loops that poll without waiting see no key.
class HeadlessConsole : public Console {
 public:
  explicit HeadlessConsole(std::vector<int> keys = {}, bool monochrome = false)
      : keys_(std::move(keys)), monochrome_(monochrome) {}

  void AddKeys(const std::vector<int>& keys) {
    keys_.insert(keys_.end(), keys.begin(), keys.end());
  }
  // Keys the user has typed ahead: readable at once, before the script's next key.
  void TypeAhead(const std::vector<int>& keys) {
    typedAhead_.insert(typedAhead_.end(), keys.begin(), keys.end());
  }
  // Runs at every wait for a key, with the number of waits so far (from 1), before the
  // next key is typed: what another program does between two of the user's keys.
  std::function<void(int wait)> betweenKeys;
  bool ScriptDone() const { return next_ >= keys_.size(); }

  // The script entry that types the character: its CP437 code where CP437 has it, else
  // an entry ReadKey hands out as KeyOtherCharacter with the character beside it.
  static int CharacterKey(char32_t character);

  int ReadKey() override;
  char32_t OtherCharacter() const override { return otherCharacter_; }
  void IdleWait() override;
  void Present() override {
    ++presents_;
    if (onPresent) onPresent();
  }
  // Runs whenever the program presents the grid: what a test looks at on the way.
  std::function<void()> onPresent;
  bool IsMonochrome() const override { return monochrome_; }
  void Suspend() override { ++suspends_; }
  void Resume() override {}
  void Beep() override { ++beeps_; }
  CellGrid& grid() override { return grid_; }
  const CellGrid& grid() const { return grid_; }

  int presents() const { return presents_; }
  int idleWaits() const { return idleWaits_; }
  int beeps() const { return beeps_; }

 private:
  CellGrid grid_;
  std::vector<int> keys_;
  std::deque<int> typedAhead_;
  size_t next_ = 0;
  char32_t otherCharacter_ = 0;
  bool armed_ = false;
  bool monochrome_;
  int presents_ = 0;
  int idleWaits_ = 0;
  int suspends_ = 0;
  int beeps_ = 0;
};

// The fake clock: sleeps return at once and move its time on; every message shown is recorded.
class FakeClock : public Clock {
 public:
  struct Shown {
    std::string text;
    int ticks;
  };

  std::string TimeOfDay() override;
  Date Today() override { return today; }
  uint64_t Ticks() override { return ticks_; }
  void ShowFor(std::string_view text, int ticks) override;

  const std::vector<Shown>& shown() const { return shown_; }
  // Runs while a timed message stands, with its text: what the user types meanwhile.
  std::function<void(std::string_view text)> whileShown;
  // The texts alone, in order.
  std::vector<std::string> Texts() const;

  Date today{2026, 12, 22};
  int secondsOfDay = 12 * 3600;

 private:
  uint64_t ticks_ = 0;
  std::vector<Shown> shown_;
};

// Records what would have run.
class RecordingProcesses : public Processes {
 public:
  RunResult RunShell() override {
    runs.push_back({"<shell>"});
    return RunResult::Finished;
  }
  RunResult RunProgram(const std::string& program,
                       const std::vector<std::string>& arguments) override {
    std::vector<std::string> run{program};
    run.insert(run.end(), arguments.begin(), arguments.end());
    runs.push_back(run);
    return found ? RunResult::Finished : RunResult::NotFound;
  }
  std::string Environment(const std::string& name) const override {
    auto it = environment.find(name);
    return it == environment.end() ? "" : it->second;
  }

  std::vector<std::vector<std::string>> runs;
  std::map<std::string, std::string> environment;
  bool found = true;
};

// Keeps every job's bytes. Set ready to false for a printer that is not ready, failing
// for one that gives up while printing (its bytes stop at the failure).
class RecordingPrinter : public Printer {
 public:
  bool Ready() const override { return ready; }
  PrintResult BeginJob() override {
    if (open_) return PrintResult::Failed;
    if (!ready) return PrintResult::NotReady;
    jobs.emplace_back();
    open_ = true;
    return PrintResult::Printed;
  }
  bool Write(std::string_view bytes) override {
    if (!open_ || failing) return false;
    jobs.back().append(bytes);
    return true;
  }
  PrintResult EndJob() override {
    if (!open_) return PrintResult::Failed;
    open_ = false;
    return failing ? PrintResult::Failed : PrintResult::Printed;
  }
  bool JobOpen() const { return open_; }

  // Every job begun, in order; the last one may still be open.
  std::vector<std::string> jobs;
  bool ready = true;
  bool failing = false;

 private:
  bool open_ = false;
};

}  // namespace tabulon::platform
