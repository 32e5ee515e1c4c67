#include "shell/path_resolution.h"

#include <algorithm>

#include "platform/text.h"
#include "ui/prompts.h"

namespace tabulon::shell {

namespace {

using Step = Next::Step;

// The "Set DBF Path:" prompt. Returns ResolvePath with the answer, or End.
Next AskForPath(Session& session) {
  const ui::InputAnswer answer =
      ui::InputBox(session.ui, "Set DBF Path:", std::string(64, ' '), 12, 8);
  std::string path = platform::TrimRight(answer.text);
  if (answer.escaped() || path.empty()) return Next::To(Step::End);
  // the path keeps its case: file names are case-sensitive here
  return Next::Resolve(std::move(path));
}

}  // namespace

bool ContainsNoCase(const std::string& text, const std::string& needle) {
  return platform::Upper(text).find(platform::Upper(needle)) != std::string::npos;
}

std::string ExtensionInCaseOf(const std::string& name, const std::string& upperExtension) {
  bool lower = false;
  for (auto it = name.rbegin(); it != name.rend(); ++it) {
    if (*it >= 'a' && *it <= 'z') {
      lower = true;
      break;
    }
    if (*it >= 'A' && *it <= 'Z') break;
  }
  return lower ? platform::Lower(upperExtension) : upperExtension;
}

int ListTables(Session& session, const std::string& pattern) {
  session.totalBytes = 0;
  session.fileNames.clear();
  size_t slash = pattern.rfind('/');
  std::string directory = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
  std::string filePattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  auto entries = session.files.List(directory, filePattern);
  if (entries) {
    for (const auto& entry : *entries) {
      if (static_cast<int>(session.fileNames.size()) >= MaxListedTables) break;
      // names keep their blanks: on this file system a blank is part of the name
      session.fileNames.push_back(entry.name);
      session.totalBytes += entry.size;
    }
  }
  return static_cast<int>(session.fileNames.size());
}

Next ResolveTablePath(Session& session, const Next& from) {
  Next step = from;
  for (;;) {
    if (step.step == Step::AskPath) {
      step = AskForPath(session);
      if (step.step == Step::End) return step;
    }
    if (step.step == Step::ResolvePath) {
      std::string path = step.path;
      // A name without extension that names a table gets the extension of the file there.
      if (!path.empty() && !ContainsNoCase(path, TableExtension)) {
        std::string own = ExtensionInCaseOf(path, TableExtension);
        std::string other = own == TableExtension ? ".dbf" : TableExtension;
        if (session.files.Exists(path + own)) {
          path += own;
        } else if (session.files.Exists(path + other)) {
          path += other;
        }
      }
      // One table, with an optional record number after a comma.
      if (ContainsNoCase(path, TableExtension)) {
        size_t slash = path.rfind('/');
        std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        Next list = Next::To(Step::FileList);
        list.showLoneTable = step.showLoneTable;
        size_t comma = name.find(',');
        if (comma != std::string::npos) {
          int64_t record = platform::ReadNumber(platform::TrimLeft(name.substr(comma + 1)));
          list.open.startRecord =
              static_cast<int32_t>(std::clamp<int64_t>(record, INT32_MIN, INT32_MAX));
          name = name.substr(0, comma);
        }
        session.fileNames = {name};
        session.fileCount = 1;
        session.directory = directory;
        return list;
      }
      // A directory: its tables are listed.
      if (!path.empty()) {
        session.directory = path + '/';
        session.searchSpec = session.directory + "*" + TableExtension;
      } else {
        session.directory.clear();
      }
      step.step = Step::ReturnToList;
    }
    Next list = Next::To(Step::FileList);
    // a list shown after a failed load keeps a lone table on the screen, unless the
    // prompt came between
    list.showLoneTable = step.showLoneTable;
    if (!session.rescanNeeded) return list;
    session.fileCount = ListTables(session, session.searchSpec);
    if (session.fileCount == 0) {
      step = Next::To(Step::AskPath);
      continue;
    }
    // ascending byte order
    std::sort(session.fileNames.begin(), session.fileNames.end());
    return list;
  }
}

}  // namespace tabulon::shell
