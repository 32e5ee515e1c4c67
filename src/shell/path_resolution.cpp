#include "shell/path_resolution.h"

#include <algorithm>
#include <optional>

#include "platform/text.h"
#include "ui/prompts.h"

namespace tabulon::shell {

namespace {

using Step = Next::Step;

// The "Set DBF Path:" prompt. Returns ResolvePath with the answer, or End.
Next AskForPath(Session& session) {
  const ui::InputAnswer answer = ui::InputBox(session.ui, "Set DBF Path:", std::string(64, ' '), 12,
                                              8, {.page = platform::NameCodePage});
  std::string path = platform::TrimRight(answer.text);
  if (answer.escaped() || path.empty()) return Next::To(Step::End);
  // the path keeps its case: file names are case-sensitive here
  return Next::Resolve(std::move(path));
}

// The name of the file in the directory that is stem followed by ".DBF" or ".dbf", the
// case `preferred` gives first. The stem's own case must match: file names are
// case-sensitive. nullopt when there is none.
std::optional<std::string> TableInOneCase(const platform::Files& files,
                                          const std::string& directory, const std::string& stem,
                                          const std::string& preferred) {
  const std::string own = platform::ExtensionInCaseOf(preferred, TableExtension);
  const std::string other =
      own == TableExtension ? platform::Lower(TableExtension) : std::string(TableExtension);
  for (const std::string& extension : {own, other}) {
    if (files.Exists(directory + stem + extension)) return stem + extension;
  }
  return std::nullopt;
}

// As TableInOneCase, and then the first in byte order of the files whose extension mixes
// the cases (".Dbf").
std::optional<std::string> TableInAnyCase(const platform::Files& files,
                                          const std::string& directory, const std::string& stem,
                                          const std::string& preferred) {
  if (auto found = TableInOneCase(files, directory, stem, preferred)) return found;
  std::optional<std::string> found;
  const size_t extensionLength = std::string(TableExtension).size();
  if (auto entries = files.List(directory, std::string("*") + TableExtension)) {
    for (const auto& entry : *entries) {
      if (entry.name.size() != stem.size() + extensionLength ||
          entry.name.compare(0, stem.size(), stem) != 0 ||
          platform::Upper(entry.name.substr(stem.size())) != TableExtension)
        continue;
      if (!found || entry.name < *found) found = entry.name;
    }
  }
  return found;
}

bool EndsWithTableExtension(const std::string& name) {
  const size_t length = std::string(TableExtension).size();
  return name.size() >= length &&
         platform::Upper(name.substr(name.size() - length)) == TableExtension;
}

// Why a path lists no table.
std::string NothingListedText(const platform::Files& files, const std::string& path) {
  if (path.empty()) return "No DBFs In: .";
  if (files.IsDirectory(path)) return "No DBFs In: " + path;
  return "Not Found: " + path;
}

}  // namespace

bool ContainsNoCase(const std::string& text, const std::string& needle) {
  return platform::Upper(text).find(platform::Upper(needle)) != std::string::npos;
}

int ListTables(Session& session, const std::string& pattern) {
  session.totalBytes = 0;
  session.fileNames.clear();
  size_t slash = pattern.rfind('/');
  std::string directory = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
  std::string filePattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  // what killed copies, clones and extracts left behind, and no run still writes
  session.files.RemoveLeftovers(directory);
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
  // the path just resolved as a directory, for the message when it lists no table
  std::optional<std::string> resolved;
  for (;;) {
    if (step.step == Step::AskPath) {
      step = AskForPath(session);
      if (step.step == Step::End) return step;
    }
    if (step.step == Step::ResolvePath) {
      std::string path = step.path;
      size_t slash = path.rfind('/');
      std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
      std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
      // A name without extension that names a table gets the extension of the file there.
      // Only the name is looked at: a directory may carry ".dbf" in its own name.
      if (!name.empty() && !ContainsNoCase(name, TableExtension)) {
        if (auto found = TableInOneCase(session.files, directory, name, path)) {
          name = *found;
          path = directory + name;
        }
      }
      // One table, with an optional record number after a comma; a directory is listed
      // whatever its name says.
      int64_t startRecord = 0;
      bool table = false;
      if (!session.files.IsDirectory(path)) {
        // "name,record" only when the whole name is no file: a comma may be part of a name
        size_t comma = session.files.Exists(path) ? std::string::npos : name.find(',');
        if (comma != std::string::npos) {
          startRecord = platform::ReadNumber(platform::TrimLeft(name.substr(comma + 1)));
          name.resize(comma);
          if (!name.empty() && !ContainsNoCase(name, TableExtension)) {
            if (auto found = TableInOneCase(session.files, directory, name, directory + name))
              name = *found;
          }
        }
        // a table named with its extension in another case than the file has, e.g.
        // CUSTOMER.dbf for CUSTOMER.DBF, reaches the file
        if (EndsWithTableExtension(name) && !session.files.Exists(directory + name)) {
          const std::string stem = name.substr(0, name.size() - std::string(TableExtension).size());
          if (auto found = TableInAnyCase(session.files, directory, stem, name)) name = *found;
        }
        // a name with the extension is taken as one table even when there is no such file:
        // opening it then reports the error
        table = ContainsNoCase(path, TableExtension) ||
                ContainsNoCase(directory + name, TableExtension);
      }
      if (table) {
        Next list = Next::To(Step::FileList);
        list.showLoneTable = step.showLoneTable;
        list.open.startRecord = startRecord;
        session.fileNames = {name};
        session.directory = directory;
        return list;
      }
      // A directory: its tables are listed.
      resolved = path;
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
    if (ListTables(session, session.searchSpec) == 0) {
      // the prompt alone would not say why it came
      if (resolved)
        ui::MessageBox(session.ui, NothingListedText(session.files, *resolved), 2,
                       platform::NameCodePage);
      resolved.reset();
      step = Next::To(Step::AskPath);
      continue;
    }
    // ascending byte order
    std::sort(session.fileNames.begin(), session.fileNames.end());
    return list;
  }
}

}  // namespace tabulon::shell
