#include "query/extract.h"

#include <vector>

#include "dbf/format.h"
#include "platform/text.h"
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
  for (int i = 1; i <= table.fieldCount(); ++i) names.push_back(dbf::DisplayName(table.field(i)));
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
  for (;;) {
    const ui::InputAnswer answer =
        ui::InputBox(ui, ExtractPrompt, typed, 12, 30, {.page = platform::NameCodePage});
    const std::string name = platform::TrimRight(answer.text);
    if (answer.escaped() || name.empty()) return std::nullopt;
    typed = Padded(answer.text, ExtractNameWidth);
    target = ExtractTargetPath(directory, name);
    if (!context.files.Exists(target)) break;
    // the open table itself, under this or any other name, is never written over
    const std::optional<platform::FileIdentity> existing = context.files.IdentityOf(target);
    if (existing && existing == table.handle.Identity()) {
      ui::MessageBox(ui, "Is The Open Table: " + target, 2);
      continue;
    }
    if (YesTo(ui, target + " Exists, Write Over?")) break;
  }

  ExtractOutcome outcome;
  outcome.target = target;
  if (IsTableTarget(target) && dbf::IsLevel7(table.header)) {
    // its 68-byte header and 48-byte descriptors are held in the dBASE III form in memory:
    // a table target written from them would not have the table's structure
    ui::MessageBox(ui, "Level 7 Table: Extract To A Text File", 2);
    outcome.failed = true;
    return outcome;
  }
  std::optional<platform::File> file = context.files.Create(target);
  if (!file) {
    ui::MessageBox(ui, "Create Error On: " + target, 2);
    outcome.failed = true;
    return outcome;
  }
  ExtractLayout layout;
  layout.table = IsTableTarget(target);
  TargetWriter writer(std::move(*file));
  int64_t headBytes = 0;
  if (layout.table) {
    writer.buffer() = TableTargetHead(table);
    headBytes = static_cast<int64_t>(writer.buffer().size());
  } else {
    if (YesTo(ui, "Select Fields To Extract?"))
      layout.fields = ParseFieldList(table, ChooseFields(ui, table));
    layout.lineEnd = YesTo(ui, "Add CRLF?");
  }

  int64_t buffered = 0;  // records in the buffer
  int64_t written = 0;   // records in the file
  const MatchSink sink = [&](int64_t, std::string_view record) {
    AppendExtracted(table, layout, record, writer.buffer());
    ++buffered;
    if (writer.buffer().size() < TargetWriter::BlockBytes) return true;
    if (!writer.Flush()) return false;
    written += buffered;
    buffered = 0;
    return true;
  };
  // the target is finished before "Done": a write that fails there is work that failed
  const SinkFinish finish = [&] {
    if (!writer.failed() && writer.Flush()) {
      written += buffered;
      buffered = 0;
    }
    // a table target counts exactly the records it holds, also after Esc or a failed
    // write: what a failed block left of itself is cut off
    if (layout.table && writer.written() >= headBytes) {
      writer.Truncate(headBytes + written * table.header.recordLength());
      writer.WriteCount(static_cast<uint32_t>(written));
    }
    if (writer.failed()) ui::MessageBox(ui, "Write Error On: " + target, 2);
    return !writer.failed();
  };
  outcome.pass = CountDeleteUndelete(context.query, sink, finish);
  outcome.failed = writer.failed();
  writer.Close();
  return outcome;
}

}  // namespace tabulon::query
