#pragma once

#include <string>

#include "shell/flow.h"
#include "shell/session.h"

namespace tabulon::shell {

inline constexpr const char* TitleLine = "TABULON  -  dBASE table inspector, repairer and editor";

// The File list screen: the listed tables in a Pick list. `request` is the FileList step
// that led here. Returns StructureScreen with the chosen table, AskPath, FileList to show
// itself again, or End.
Next ShowFileList(Session& session, const Next& request);

// "3 DBFs, 12,345 Bytes"
std::string FileListTitle(const Session& session);

}  // namespace tabulon::shell
