#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "dbf/table.h"
#include "dbf/undo.h"
#include "query/conditions.h"
#include "query/record_pass.h"
#include "ui/ui.h"

namespace tabulon::query {

// What a query works on: the kit, the open table (its handle open) and the run's undo.
struct QueryContext {
  ui::Ui& ui;
  dbf::Table& table;
  dbf::UndoJournal& undo;
  size_t blockBytes = DefaultBlockBytes;
  int64_t pollRecords = DefaultPollRecords;
};

enum class PassAction { Count, Delete, UnDelete, Extract };

// Under Extract, called with each record that satisfies the conditions; false (the
// target could not be written) ends the pass after it as failed.
using MatchSink = std::function<bool(int64_t recordNumber, std::string_view record)>;
// Under Extract, called when the pass is over (stopped: with Esc), before "Done ! - Found
// n": false (the target was given up, or could not be finished) means the work failed,
// and no "Done" is shown.
using SinkFinish = std::function<bool(bool stopped)>;

// Undo keeps about this many bytes for each flag a pass writes: the old and the new byte,
// the region's offset and end.
inline constexpr size_t UndoBytesPerFlag = 2 + 12;
inline constexpr const char* TooManyToUndoText = "Too Many Records To Undo";

// Whether the flags a Delete or UnDelete pass may write fit the undo budget.
bool FlagsFitUndo(const dbf::Table& table);

// "Done ! - Found " + the count with its leading blank.
std::string DoneText(int64_t matchCount);

// The pass in condition mode over records 1..recordCount: each record that satisfies the
// conditions is counted, and under Delete or UnDelete gets "*" or a blank as its flag
// (one undo step for the pass, or a barrier when it would not fit, said for two seconds
// first), or is handed to the sink under Extract. "Done ! - Found n" stands for two
// seconds at the end, also after Esc, but not after a refused or failed write. With
// deletedLeftOut, a record marked deleted is passed over as one that does not match.
PassResult RunConditionPass(const QueryContext& context, PassAction action,
                            const ConditionList& conditions, const MatchSink& extract = {},
                            const SinkFinish& finish = {}, bool deletedLeftOut = false);

// The Alt-C command: the "Action:" menu (Count, Delete, UnDelete; Esc counts), skipped
// when an extract sink is given, whose action is Extract; then EnterConditions and the
// pass. The browser's state is the caller's to keep and restore.
PassResult CountDeleteUndelete(const QueryContext& context, const MatchSink& extract = {},
                               const SinkFinish& finish = {}, bool deletedLeftOut = false);

}  // namespace tabulon::query
