#pragma once

#include <string>

#include "shell/flow.h"
#include "shell/session.h"

namespace tabulon::shell {

// Fills fileNames and totalBytes from the directory listing of the pattern
// (a directory prefix and a file pattern): at most 300 regular files, in directory order,
// sizes summed in 64 bits. Returns the count.
int ListTables(Session& session, const std::string& pattern);

// Turns a path into what the File list screen shows. `from` is ResolvePath with the path
// (the whole resolution), ReturnToList (list again only when rescanNeeded) or AskPath (the
// prompt). Returns FileList, carrying the start record of a "table,record" path, or End.
Next ResolveTablePath(Session& session, const Next& from);

// True when text contains needle, letters a-z and A-Z matching in either case.
bool ContainsNoCase(const std::string& text, const std::string& needle);

}  // namespace tabulon::shell
