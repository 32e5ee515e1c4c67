/*
 * Turns the command line into a list of targets and takes them one at a time through one of two
 * loops: rebuilding indexes, or checking a table, offering the fixes asked for and printing the
 * result. In the checking loop a TableReport carries the data: CheckTable fills it, Summary counts
 * it, and the fix functions read their offers from it and add text and JSON to the output. Reports
 * go to standard output and progress to standard error, so the progress line is cleared before a
 * report is written. Failures are gathered along the way and decide the exit status after the last
 * target.
 */
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "check/count_fix.h"
#include "check/index_check.h"
#include "check/paths.h"
#include "check/report.h"
#include "check/table_check.h"
#include "platform/files.h"

namespace {

using namespace tabulon;
using namespace tabulon::check;

// The exit statuses promised here come from the returns of main and from Refuse, so the text and
// those returns must change together.
constexpr const char* Usage =
    "tabulon-check reports the damage in dBASE-style tables (.DBF), byte by byte.\n"
    "\n"
    "Usage: tabulon-check [options] PATH...\n"
    "  PATH             a table, or a directory: its tables (.DBF in any case)\n"
    "  -r, --recursive  also the tables in subdirectories\n"
    "  -q, --quiet      only tables with warnings, errors, or that cannot be read\n"
    "  --json           one JSON object per table, one a line\n"
    "  --fix-count      show the fix of a record count that disagrees with the file size\n"
    "  --fix-tail       show the cut of a garbage tail (only 0x00 and 0x1A after the records)\n"
    "  --apply          with --fix-count: write it, after saving the header in NAME.DBF.hdr;\n"
    "                   with --fix-tail: cut it, after saving the tail in NAME.DBF.tail;\n"
    "                   with --reindex: write the new indexes\n"
    "  --reindex        show the rebuild of every index of the tables from them\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 every table clean, 1 a warning or error found, 2 a path could not be\n"
    "read, a fix failed, or the arguments are wrong.\n";

// Filled by ParseArguments, which also refuses combinations that cannot be run; main relies on
// reindex never being set together with either fix.
struct Options {
  bool recursive = false;
  bool quiet = false;
  bool json = false;
  bool fixCount = false;
  bool fixTail = false;
  bool apply = false;
  bool reindex = false;
  std::vector<std::string> paths;
};

// A progress line on standard error while a long run goes on, for a terminal only.
class Progress {
 public:
  explicit Progress(bool enabled) : enabled_(enabled), started_(Clock::now()) {}
  ~Progress() { Clear(); }

  // Moves what the last table reported into done_ before starting the next, so the total keeps
  // growing. With 3 MiB checked of one table and 2 MiB of the next, done_ holds 3, table_ holds 2
  // and the line says 5.
  void Table(const std::string& path) {
    name_ = ShownPath(path);
    done_ += table_;
    table_ = 0;
    Show();
  }
  // tableBytes is the running total of the current table, not the amount since the last call, so
  // it replaces table_ instead of being added.
  void Checked(int64_t tableBytes) {
    table_ = tableBytes;
    Show();
  }
  // Goes back to the start of the line and erases it. Nothing is written when no line is up, so
  // redirected standard error gets no control characters.
  void Clear() {
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    shown_ = false;
  }

 private:
  using Clock = std::chrono::steady_clock;
  // A run shorter than this shows nothing; a line is redrawn at most this often.
  static constexpr std::chrono::milliseconds Delay{1000};
  static constexpr std::chrono::milliseconds Every{200};

  void Show() {
    if (!enabled_) return;
    const Clock::time_point now = Clock::now();
    // Clear resets shown_, so after a report the line returns at the next call without waiting out
    // Every. The Delay test also keeps the divisor below at one second or more.
    if (now - started_ < Delay || (shown_ && now - lastShown_ < Every)) return;
    lastShown_ = now;
    const double seconds = std::chrono::duration<double>(now - started_).count();
    // 314572800 bytes after 2 seconds show as 300 MiB checked and 150 MiB/s.
    const double mib = static_cast<double>(done_ + table_) / (1 << 20);
    std::fprintf(stderr, "\r\033[Kchecking %s: %.0f MiB checked, %.0f MiB/s", name_.c_str(), mib,
                 mib / seconds);
    shown_ = true;
  }

  bool enabled_;
  Clock::time_point started_;
  Clock::time_point lastShown_;
  bool shown_ = false;
  std::string name_;
  int64_t done_ = 0;   // record bytes of the tables before this one
  int64_t table_ = 0;  // of this one
};

// 2 with a message for arguments that cannot be run.
int Refuse(const std::string& message) {
  std::fprintf(stderr, "tabulon-check: %s\n(tabulon-check --help lists the options)\n",
               message.c_str());
  return 2;
}

// Two digits a byte in file order, high half first, with zeros kept: a count of 10, stored
// little-endian, gives "0a000000".
std::string BytesHex(const std::array<uint8_t, 4>& bytes) {
  constexpr const char* Digits = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : bytes) {
    text += Digits[byte >> 4];
    text += Digits[byte & 15];
  }
  return text;
}

// The count fix of one table: the lines that show it, its JSON, and whether it failed.
struct FixOutput {
  // Empty when there is nothing to show, which lets --quiet leave out a clean table.
  std::string text;
  std::string json;
  bool failed = false;
};

// Without apply this shows the change and writes nothing. Once a fix is offered, its JSON object
// stays open until the outcome is known, so each return after that point must add "applied" and
// the closing brace.
FixOutput CountFixOf(const platform::Files& files, const TableReport& report, bool apply) {
  FixOutput out;
  const std::string name = ShownPath(report.path);
  if (!report.countFix) {
    // A report without a fix stays silent unless the count was found wrong; then the user is told
    // why none is offered.
    const bool countWrong =
        std::any_of(report.findings.begin(), report.findings.end(), [](const Finding& finding) {
          return finding.code == Code("count-exceeds-file").code ||
                 finding.code == Code("count-below-file").code;
        });
    if (countWrong) {
      out.text = name +
                 ": fix-count: none offered: the header or record length disagrees with the "
                 "descriptors, so the records the file holds cannot be counted\n";
      out.json = "{\"offered\":false}";
    }
    return out;
  }
  const CountFix& fix = *report.countFix;
  out.text = name + ": fix-count: " + FixText(fix) + "\n";
  out.json = "{\"offered\":true,\"offset\":" + std::to_string(CountOffset) + ",\"old_bytes\":\"" +
             BytesHex(fix.oldBytes) + "\",\"new_bytes\":\"" + BytesHex(fix.newBytes) +
             "\",\"old_count\":" + std::to_string(fix.oldCount) +
             ",\"new_count\":" + std::to_string(fix.newCount);
  if (!apply) {
    out.json += ",\"applied\":false}";
    return out;
  }
  const FixResult result = ApplyCountFix(files, report.path, fix);
  // The offer stays in the output, followed by the reason, and failed makes the program exit with
  // 2.
  if (!result.applied) {
    out.failed = true;
    out.text += name + ": fix-count: not applied: " + ShownPath(result.error) + "\n";
    out.json += ",\"applied\":false,\"error\":" + JsonString(result.error) + "}";
    return out;
  }
  const std::string restore = RestoreCommand(report.path, result.savedPath, fix.headerLength);
  out.text += name + ": fix-count: applied; the first " + std::to_string(fix.headerLength) +
              " bytes as they were are in " + ShownPath(result.savedPath) + "\n";
  out.text += name + ": fix-count: to put them back: " + ShownPath(restore) + "\n";
  out.json += ",\"applied\":true,\"saved_header\":" + JsonString(result.savedPath) +
              ",\"restore\":" + JsonString(restore) + "}";
  return out;
}

// Follows the same steps as CountFixOf, including the object left open until the outcome, but
// gives no output at all when the report holds no tail fix.
FixOutput TailFixOf(const platform::Files& files, const TableReport& report, bool apply) {
  FixOutput out;
  if (!report.tailFix) return out;
  const std::string name = ShownPath(report.path);
  const TailFix& fix = *report.tailFix;
  out.text = name + ": fix-tail: " + TailFixText(fix) + "\n";
  out.json = "{\"offered\":true,\"offset\":" + std::to_string(fix.offset) +
             ",\"length\":" + std::to_string(fix.length);
  if (!apply) {
    out.json += ",\"applied\":false}";
    return out;
  }
  const FixResult result = ApplyTailFix(files, report.path, fix);
  if (!result.applied) {
    out.failed = true;
    out.text += name + ": fix-tail: not applied: " + ShownPath(result.error) + "\n";
    out.json += ",\"applied\":false,\"error\":" + JsonString(result.error) + "}";
    return out;
  }
  const std::string restore = RestoreTailCommand(report.path, result.savedPath, fix.offset);
  out.text += name + ": fix-tail: applied; the " + std::to_string(fix.length) +
              " bytes cut are in " + ShownPath(result.savedPath) + "\n";
  out.text += name + ": fix-tail: to put them back: " + ShownPath(restore) + "\n";
  out.json += ",\"applied\":true,\"saved_tail\":" + JsonString(result.savedPath) +
              ",\"restore\":" + JsonString(restore) + "}";
  return out;
}

bool ParseArguments(int argc, char** argv, Options& options, std::string& problem) {
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // A lone "-" and an empty argument count as paths, as does everything after "--", so a table
    // named -old.dbf can be given as "-- -old.dbf".
    if (optionsEnd || argument.empty() || argument[0] != '-' || argument == "-") {
      options.paths.push_back(argument);
    } else if (argument == "--") {
      optionsEnd = true;
    } else if (argument == "-r" || argument == "--recursive") {
      options.recursive = true;
    } else if (argument == "-q" || argument == "--quiet") {
      options.quiet = true;
    } else if (argument == "--json") {
      options.json = true;
    } else if (argument == "--fix-count") {
      options.fixCount = true;
    } else if (argument == "--fix-tail") {
      options.fixTail = true;
    } else if (argument == "--reindex") {
      options.reindex = true;
    } else if (argument == "--apply") {
      options.apply = true;
    } else {
      // --help and --version also end here when given with other arguments, since main answers
      // them only when they stand alone.
      problem = "unknown option " + ShownPath(argument);
      return false;
    }
  }
  // Tested after the loop so that the options can come in any order.
  if (options.apply && !options.fixCount && !options.fixTail && !options.reindex) {
    problem = "--apply needs --fix-count, --fix-tail or --reindex";
    return false;
  }
  // The two fixes may be combined with each other, but rebuilding has its own loop in main, which
  // applies neither.
  if ((options.fixCount || options.fixTail) && options.reindex) {
    problem = "--fix-count or --fix-tail and --reindex are given one at a time";
    return false;
  }
  if (options.paths.empty()) {
    problem = "no table or directory given";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(Usage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("tabulon-check %s\n", TABULON_VERSION);
    return 0;
  }
  Options options;
  std::string problem;
  if (!ParseArguments(argc, argv, options, problem)) return Refuse(problem);

  platform::Files files;
  // Standard error is tested, not standard output, so progress still shows when the reports are
  // redirected to a file.
  Progress progress(::isatty(STDERR_FILENO) == 1);
  // Holds progress by reference, so progress must outlive the calls that use the hook.
  const ProgressHook hook = [&progress](int64_t bytes) { progress.Checked(bytes); };
  Summary summary;
  bool fixFailed = false;
  if (options.reindex) {
    for (const Target& target : ExpandPaths(options.paths, options.recursive)) {
      if (!target.unreadable.empty()) {
        std::printf("%s: %s\n", target.path.c_str(), target.unreadable.c_str());
        // A path that cannot be read counts as a failure, yet the targets after it are still
        // handled.
        fixFailed = true;
        continue;
      }
      const std::string out = ReindexTable(files, target.path, options.apply, fixFailed);
      std::fwrite(out.data(), 1, out.size(), stdout);
    }
    // Output is buffered, so a full disk may first show at this flush; the status must not claim
    // success then.
    if (std::fflush(stdout) != 0) return 2;
    return fixFailed ? 2 : 0;
  }
  for (const Target& target : ExpandPaths(options.paths, options.recursive)) {
    TableReport report;
    if (target.unreadable.empty()) {
      progress.Table(target.path);
      report = CheckTable(files, target.path, hook);
    } else {
      // A path already known to be unreadable is not opened; the report filled in here lets it
      // pass through the same summary and output as the others.
      report.path = target.path;
      report.unreadable = target.unreadable;
    }
    // Counted before any fix, so damage repaired further down in this run still weighs on the exit
    // status.
    summary.Count(report);
    const FixOutput fix = options.fixCount ? CountFixOf(files, report, options.apply) : FixOutput{};
    // Both fixes work from the one report made before either was written; the table is not checked
    // again in between.
    const FixOutput tail = options.fixTail ? TailFixOf(files, report, options.apply) : FixOutput{};
    fixFailed = fixFailed || fix.failed || tail.failed;
    if (options.quiet && report.Clean() && fix.text.empty() && tail.text.empty()) continue;
    const std::string out = options.json ? JsonLine(report, fix.json, tail.json)
                                         : TextLines(report) + fix.text + tail.text;
    progress.Clear();
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
  progress.Clear();
  if (!options.json) std::fputs(summary.Line().c_str(), stdout);
  if (std::fflush(stdout) != 0) return 2;
  // Failures outrank findings: a run with both a damaged table and an unreadable path exits with
  // 2, not 1.
  if (summary.unreadable > 0 || fixFailed) return 2;
  return summary.clean == summary.checked ? 0 : 1;
}
