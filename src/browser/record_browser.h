#pragma once

#include "shell/session.h"

namespace tabulon::browser {

// The Record browser on session.table, which is loaded (header, fields with their layout
// computed, key fields marked) and holds at least one record. Opens the table for reading
// and writing, starts at session.startRecord when that names a record (and consumes it),
// and returns the key that ended it: Esc (also after a failed open), Ctrl-PgUp or Ctrl-PgDn.
int RunBrowser(shell::Session& session);

}  // namespace tabulon::browser
