#pragma once

#include <optional>

#include "shell/flow.h"
#include "shell/session.h"
#include "structure/structure_screen.h"

namespace tabulon::shell {

inline constexpr const char* ViewHitsText = "Ctrl-PgUp/PgDn To View, Esc = Exit";

// F5 in the File list and Alt-A in the browser: the search over the listed tables. When
// the user views its hits, the first one opens; otherwise the File list follows, its
// directory read again.
Next SearchAllTables(Session& session);

// What follows a Structure screen that has ended, as far as the search over all tables is
// concerned: Alt-A in its browser starts the search; while hits are viewed, the browser's
// ending key opens the previous or next hit (Ctrl-PgUp, Ctrl-PgDn; the same hit again at
// either end) or ends the viewing (Esc, or a browser that never ran), and the File list
// follows with its directory read again. Nothing when the search has no part in it.
std::optional<Next> AfterStructure(Session& session, const structure::StructureExit& exit);

}  // namespace tabulon::shell
