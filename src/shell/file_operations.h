#pragma once

#include <string>

#include "shell/flow.h"
#include "shell/session.h"

namespace tabulon::shell {

// The width of the name field of the operations' input boxes.
inline constexpr int NameFieldWidth = 64;

// The File list's operations on one listed table, `selectedFile` (the table directory and
// the table's name). Each asks its questions, reports its outcome and returns where the
// flow goes next: FileList to show the list as it is, ReturnToList (with rescanNeeded set
// when the directory may have changed), or StructureScreen for the table after a clone.

// F2: the file under a new name; a name that exists is never replaced.
Next RenameTable(Session& session, const std::string& selectedFile);
// F3: a copy with the source's modification time.
Next CopyTable(Session& session, const std::string& selectedFile);
// Del: after a Yes to "Delete ...?".
Next DeleteTable(Session& session, const std::string& selectedFile);
// F6: another table's header and descriptors (its first headerLength bytes) written over
// the table's own (Overlay) or before its whole content (Prefix, keeping the file as the
// backup). `tableIndex` is the table's slot in the list, opened afterwards.
Next CloneHeader(Session& session, const std::string& selectedFile, int tableIndex);
// F7 and F8: the external table editor on a table or on the table directory.
Next RunTableEditor(Session& session, const std::string& target);
// F9: the command interpreter, interactive.
Next RunCommandInterpreter(Session& session);

// Copies source to target after asking whether an existing target may be replaced; true
// only when the copy was made. The target is written under a temporary name beside it and
// renamed into place at the end, so a copy that fails leaves an existing target as it was.
// A target that is the source itself, under another name or a link, is refused.
bool CopyFileConfirmed(Session& session, const std::string& source, const std::string& target);

// The backup name of a Prefix clone: the last character replaced by "K", or by "k" when
// it is a small letter (CUSTOMER.DBF gives CUSTOMER.DBK, orders.dbf orders.dbk).
std::string BackupName(const std::string& path);

}  // namespace tabulon::shell
