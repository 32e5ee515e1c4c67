#include "query/extract.h"

#include <memory>
#include <vector>

#include "dbf/format.h"
#include "platform/cell_grid.h"
#include "platform/text.h"
#include "query/csv_target.h"
#include "ui/menu_box.h"
#include "ui/pick_list.h"
#include "ui/prompts.h"

namespace tabulon::query {

namespace {

std::string Padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// The table's directory: its path up to the last "/".
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

bool YesTo(ui::Ui& ui, std::string_view title) {
  return ui::MenuBox(ui, "Yes,No", title).index == 1;
}

}  // namespace

std::string ChooseFields(ui::Ui& ui, const dbf::Table& table) {
  std::vector<std::string> names;
  // whole names where a level-7 table has longer ones: a name picked is a name of the table
  const int width = dbf::NameColumnWidth(table);
  for (int i = 1; i <= table.fieldCount(); ++i) names.push_back(dbf::ListedName(table, i, width));
  const ui::ScopedLegend legend(ui, "Enter=Select Field,Cursor Keys Navigate");
  std::string list(FieldListWidth, ' ');
  int lastChosen = 0;
  for (;;) {
    int initial = lastChosen + 1;
    const ui::PickOutcome picked = ui::PickList(ui, names, "Add Field:", initial);
    if (picked.chosen()) {
      lastChosen = picked.item;
      const std::string kept = platform::TrimRight(list);
      const std::string& name = names[static_cast<size_t>(picked.item - 1)];
      list = Padded(kept.empty() ? name : kept + "+" + name, FieldListWidth);
      continue;
    }
    const ui::InputAnswer edit =
        ui::InputBox(ui, "Edit List: (Esc To Start Extract)", list, ui.screen().cursorRow(), 1);
    if (edit.escaped()) break;
    list = Padded(edit.text, FieldListWidth);
  }
  return list;
}

std::optional<ExtractOutcome> Extract(const ExtractContext& context) {
  ui::Ui& ui = context.query.ui;
  dbf::Table& table = context.query.table;
  const std::string directory = DirectoryOf(table.path);
  std::string typed(ExtractNameWidth, ' ');
  std::string target;
  // the files the user agreed to lose; any other file of the name is never replaced
  bool replace = false;
  bool replaceMemo = false;
  for (;;) {
    ui.screen().SaveWindow(ExtractHelpRow, 1, ExtractHelpRow, platform::GridColumns);
    ui.screen().StatusLine(ExtractHelpRow, ExtractHelp);
    const ui::InputAnswer answer =
        ui::InputBox(ui, ExtractPrompt, typed, 12, 30, {.page = platform::NameCodePage});
    ui.screen().RestoreWindow();
    const std::string name = platform::TrimRight(answer.text);
    if (answer.escaped() || name.empty()) return std::nullopt;
    typed = Padded(answer.text, ExtractNameWidth);
    target = ExtractTargetPath(directory, name);
    replace = context.files.Exists(target);
    if (replace) {
      // the open table itself, under this or any other name, is never written over
      const std::optional<platform::FileIdentity> existing = context.files.IdentityOf(target);
      if (existing && existing == table.handle.Identity()) {
        ui::MessageBox(ui, "Is The Open Table: " + target, 2);
        continue;
      }
      if (!YesTo(ui, target + " Exists, Write Over?")) continue;
    }
    // a table's memo file goes with it; one standing alone is asked for
    const std::string memo =
        IsTableTarget(target) && !IsCsvTarget(target) ? MemoTargetPath(table, target) : "";
    replaceMemo = replace;
    if (!memo.empty() && !replace && context.files.Exists(memo)) {
      if (!YesTo(ui, memo + " Exists, Write Over?")) continue;
      replaceMemo = true;
    }
    break;
  }
  ExtractOutcome outcome;
  outcome.target = target;
  // the ending decides: OUT.DBF.CSV is CSV; CSV always has line ends
  const bool csvTarget = IsCsvTarget(target);
  const bool tableTarget = !csvTarget && IsTableTarget(target);
  ExtractLayout layout;
  if (!tableTarget) {
    if (YesTo(ui, "Select Fields To Extract?"))
      layout.fields = ParseFieldList(table, ChooseFields(ui, table));
    if (!csvTarget) layout.lineEnd = YesTo(ui, "Add CRLF?");
  }
  int error = 0;
  std::unique_ptr<ExtractTarget> writer =
      csvTarget
          ? MakeCsvTarget(context.files, table, target, replace, std::move(layout.fields), &error)
      : tableTarget
          ? MakeTableTarget(context.files, table, target, replace, replaceMemo, &error)
          : MakeTextTarget(context.files, table, target, replace, std::move(layout), &error);
  if (!writer) {
    ui::MessageBox(ui, "Create Error On: " + target, 2);
    outcome.failed = true;
    return outcome;
  }

  const MatchSink sink = [&](int64_t, std::string_view record) { return writer->Add(record); };
  // the target is finished before "Done": a target that cannot be finished is work that
  // failed, and nothing of it stands under its name
  const SinkFinish finish = [&](bool stopped) {
    switch (writer->Finish(stopped)) {
      case TargetEnd::Placed:
        return true;
      case TargetEnd::Stopped:
        ui::MessageBox(ui, target + " Not Written", 2);
        break;
      case TargetEnd::Failed:
        ui::MessageBox(ui, "Write Error On: " + target, 2);
        break;
      case TargetEnd::NameTaken:
        ui::MessageBox(ui, target + " Exists, Not Written", 2);
        break;
    }
    return false;
  };
  outcome.pass = CountDeleteUndelete(context.query, sink, finish, csvTarget);
  outcome.failed = outcome.pass.end == PassEnd::Failed;
  if (!outcome.failed) {
    if (const std::string afterword = writer->Afterword(); !afterword.empty())
      ui::MessageBox(ui, afterword, 2);
  }
  return outcome;
}

}  // namespace tabulon::query
