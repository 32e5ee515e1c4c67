#include "shell/path_resolution.h"

#include <algorithm>

#include "ui/prompts.h"

namespace tabulon::shell {

namespace {

// Step 6: the prompt. Returns ResolvePath with the new dbfPath, or End.
Next AskForPath(Session& session) {
  ui::InputAnswer answer = ui::InputBox(session.ui, "Set DBF Path:", std::string(64, ' '), 12, 8);
  std::string path = ui::TrimRight(answer.text);
  if (answer.escaped() || session.ui.exitKey == KeyEsc || path.empty()) return Next::End;
  // the path keeps its case: file names are case-sensitive here
  session.dbfPath = path;
  return Next::ResolvePath;
}

}  // namespace

bool ContainsNoCase(const std::string& text, const std::string& needle) {
  return ui::Upper(text).find(ui::Upper(needle)) != std::string::npos;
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
  if (!lower) return upperExtension;
  std::string ext = upperExtension;
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return ext;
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

Next ResolveTablePath(Session& session, Next from) {
  Next step = from;
  for (;;) {
    if (step == Next::AskPath) {
      step = AskForPath(session);
      if (step == Next::End) return Next::End;
    }
    if (step == Next::ResolvePath) {
      // step 1: a name without extension that names a table
      if (!session.dbfPath.empty() && !ContainsNoCase(session.dbfPath, TableExtension)) {
        std::string own = ExtensionInCaseOf(session.dbfPath, TableExtension);
        std::string other = own == TableExtension ? ".dbf" : TableExtension;
        if (session.files.Exists(session.dbfPath + own)) {
          session.dbfPath += own;
        } else if (session.files.Exists(session.dbfPath + other)) {
          session.dbfPath += other;
        }
      }
      // step 2: one table, with an optional record number after a comma
      if (ContainsNoCase(session.dbfPath, TableExtension)) {
        size_t slash = session.dbfPath.rfind('/');
        std::string directory =
            slash == std::string::npos ? "" : session.dbfPath.substr(0, slash + 1);
        std::string name =
            slash == std::string::npos ? session.dbfPath : session.dbfPath.substr(slash + 1);
        size_t comma = name.find(',');
        if (comma != std::string::npos) {
          int64_t record = ui::ReadNumber(ui::TrimLeft(name.substr(comma + 1)));
          session.startRecord =
              static_cast<int32_t>(std::clamp<int64_t>(record, INT32_MIN, INT32_MAX));
          name = name.substr(0, comma);
        }
        session.fileNames = {name};
        session.fileCount = 1;
        session.dbfPath = directory;
        return Next::FileList;
      }
      // step 3: a directory
      if (!session.dbfPath.empty()) {
        session.dbfPath += '/';
        session.searchSpec = session.dbfPath + "*" + TableExtension;
      }
      step = Next::ReturnToList;
    }
    // step 4
    if (!session.rescanNeeded) return Next::FileList;
    // step 5
    session.fileCount = ListTables(session, session.searchSpec);
    if (session.fileCount == 0) {
      step = Next::AskPath;
      continue;
    }
    // step 7: ascending byte order
    std::sort(session.fileNames.begin(), session.fileNames.end());
    return Next::FileList;
  }
}

}  // namespace tabulon::shell
