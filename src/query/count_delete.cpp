#include "query/count_delete.h"

#include <string>
#include <vector>

#include "dbf/record_access.h"
#include "platform/text.h"
#include "ui/menu_box.h"
#include "ui/prompts.h"

namespace tabulon::query {

bool FlagsFitUndo(const dbf::Table& table) {
  const auto records = static_cast<uint64_t>(table.header.recordCount());
  return records * UndoBytesPerFlag <= dbf::UndoJournal::Budget;
}

std::string DoneText(int64_t matchCount) {
  return "Done ! - Found " + platform::MessageNumber(matchCount);
}

PassResult RunConditionPass(const QueryContext& context, PassAction action,
                            const ConditionList& conditions, const MatchSink& extract,
                            const SinkFinish& finish, bool deletedLeftOut) {
  // the records other programs have appended or cut since the table was opened
  dbf::RereadCount(context.table);
  const bool flags = action == PassAction::Delete || action == PassAction::UnDelete;
  PassOptions options;
  options.blockBytes = context.blockBytes;
  options.pollRecords = context.pollRecords;
  options.showCount = true;
  if (flags) {
    const char* name = action == PassAction::Delete ? "Delete" : "UnDelete";
    options.writes = true;
    options.lock = true;
    options.undo = &context.undo;
    options.undoWhat = std::string(name) + " By Conditions";
    if (!FlagsFitUndo(context.table)) {
      ui::MessageBox(context.ui, TooManyToUndoText, 2);
      options.barrier = name;
    }
  }
  const ConditionTest test(conditions, context.table);
  const uint8_t flag = action == PassAction::Delete ? '*' : ' ';

  RecordPass pass(context.ui, context.table, std::move(options));
  const int64_t last = context.table.header.recordCount();
  std::vector<uint32_t> matches;
  const RunVisitor visit = [&](PassRun& run) {
    test.MatchRun(run.data(), run.count(), matches);
    RunVisit visited{run.count(), 0, Visit::Skip};
    for (const uint32_t i : matches) {
      if (deletedLeftOut && run.Record(i).starts_with('*')) continue;
      if (flags) {
        // the flag is written whatever it was; a failure ends the pass
        PassRecord record = run.At(i);
        if (!record.WriteFlag(flag)) return RunVisit{i + size_t{1}, visited.matches, Visit::Skip};
      } else if (action == PassAction::Extract && extract &&
                 !extract(run.first() + i, run.Record(i))) {
        // the target could not take the record: no "Done" for it
        return RunVisit{i + size_t{1}, visited.matches, Visit::Fail};
      }
      ++visited.matches;
    }
    return visited;
  };
  // a count that every record satisfies, whatever it holds, needs no look at them
  PassResult result = action == PassAction::Count && test.always() && !deletedLeftOut
                          ? pass.CountWhole(1, last)
                          : pass.Run(1, last, visit);
  // records another program appended meanwhile are the table's: the browser shows them
  if (flags) dbf::RereadCount(context.table);
  if (finish && !finish(result.end == PassEnd::Escaped)) result.end = PassEnd::Failed;
  // a count for work that failed would say the work was done
  if (result.end != PassEnd::Failed) ui::MessageBox(context.ui, DoneText(result.matchCount), 2);
  return result;
}

PassResult CountDeleteUndelete(const QueryContext& context, const MatchSink& extract,
                               const SinkFinish& finish, bool deletedLeftOut) {
  PassAction action = PassAction::Extract;
  if (!extract) {
    const ui::MenuChoice choice = ui::MenuBox(context.ui, "Count,Delete,UnDelete", "Action:");
    action = choice.index == 2   ? PassAction::Delete
             : choice.index == 3 ? PassAction::UnDelete
                                 : PassAction::Count;
  }
  const ConditionList conditions = EnterConditions(context.ui, context.table);
  // a Delete with no condition marks every record: asked first (a pack after it would
  // empty the table)
  if (action == PassAction::Delete && ConditionTest(conditions, context.table).empty()) {
    dbf::RereadCount(context.table);
    const std::string question =
        "Delete All" + platform::MessageNumber(context.table.header.recordCount()) + " Records?";
    if (ui::MenuBox(context.ui, "Yes,No", question).index != 1) return PassResult{};
  }
  return RunConditionPass(context, action, conditions, extract, finish, deletedLeftOut);
}

}  // namespace tabulon::query
