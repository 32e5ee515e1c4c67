#pragma once

#include "shell/flow.h"
#include "shell/session.h"

namespace tabulon::shell {

inline constexpr const char* TitleLine = "TABULON  -  dBASE table inspector, repairer and editor";

// The File list screen: the listed tables in a Pick list. Returns StructureScreen
// (selectedIndex set), ReturnToList after an operation, AskPath, FileList to show
// itself again, or End.
Next ShowFileList(Session& session);

// "3 DBFs, 12,345 Bytes"
std::string FileListTitle(const Session& session);

}  // namespace tabulon::shell
