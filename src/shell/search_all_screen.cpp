/*
 * Runs the search over all listed tables and lets the user step through its hits, each opened in
 * the Structure screen as a list of one table. While hits are viewed, session.hitViewing holds the
 * full list and the settings that OpenHit overwrites, and EndViewing puts them back. After each
 * Structure screen, AfterStructure decides between another hit, a new search and the return to the
 * list.
 */
#include "shell/search_all_screen.h"

#include <string>
#include <vector>

#include "query/search_all.h"
#include "ui/prompts.h"

namespace tabulon::shell {

namespace {

using Step = Next::Step;

// The hit's table is listed alone and handed to the Structure screen as it stands: its
// name is never read as "name,record" again, so a comma in it stays part of it.
Next OpenHit(Session& session) {
  Session::HitViewing& viewing = *session.hitViewing;
  // currentHit and tableIndex both count from 1, so at least one hit must exist.
  const query::TableHit& hit = viewing.hits[static_cast<size_t>(viewing.currentHit - 1)];
  session.browser.fieldView = true;
  // With a single hit, only "Top" is shown.
  if (viewing.currentHit == 1)
    ui::MessageBox(session.ui, "Top", 1);
  else if (viewing.currentHit == static_cast<int>(viewing.hits.size()))
    ui::MessageBox(session.ui, "End", 1);
  // tableIndex refers to the names that were searched, so it is looked up in the saved list;
  // session.fileNames may hold just the previous hit's table.
  session.fileNames = {viewing.fileNames[static_cast<size_t>(hit.tableIndex - 1)]};
  session.directory = viewing.directory;
  session.selectedIndex = 1;
  Next next = Next::To(Step::StructureScreen);
  next.open = {1, hit.recordNumber, session.searchText};
  return next;
}

// Puts back what the File list showed before the viewing.
void EndViewing(Session& session) {
  Session::HitViewing& viewing = *session.hitViewing;
  session.fileNames = std::move(viewing.fileNames);
  session.directory = viewing.directory;
  session.selectedIndex = viewing.selectedIndex;
  session.browser.fieldView = viewing.fieldView;
  // Comes last, as it destroys the object that `viewing` refers to.
  session.hitViewing.reset();
}

}  // namespace

Next SearchAllTables(Session& session) {
  // A search started from a hit would otherwise cover only that hit's table and save the one-name
  // list as the one to restore.
  if (session.hitViewing) EndViewing(session);
  std::vector<std::string> names = session.fileNames;
  session.table.handle.Close();
  query::SearchAllOutcome outcome = query::SearchAllTables({.ui = session.ui,
                                                            .files = session.files,
                                                            .directory = session.directory,
                                                            .fileNames = names},
                                                           session.searchText);
  session.rescanNeeded = true;
  if (!outcome.view) return Next::To(Step::ReturnToList);
  // Saved before OpenHit replaces the names and index and turns fieldView on.
  session.hitViewing = Session::HitViewing{.hits = std::move(outcome.scan.hits),
                                           .currentHit = 1,
                                           .fileNames = std::move(names),
                                           .directory = session.directory,
                                           .selectedIndex = session.selectedIndex,
                                           .fieldView = session.browser.fieldView};
  ui::MessageBox(session.ui, ViewHitsText, 2);
  return OpenHit(session);
}

// Returns nullopt when no hit is being viewed or the exit is not to the File list, leaving the
// next step to the caller.
std::optional<Next> AfterStructure(Session& session, const structure::StructureExit& exit) {
  using BrowserEnd = browser::BrowserExit::Kind;
  if (exit.browserEnd == BrowserEnd::SearchAll) return SearchAllTables(session);
  if (!session.hitViewing) return std::nullopt;
  if (exit.kind != structure::StructureExit::Kind::FileList) {
    EndViewing(session);
    return std::nullopt;
  }
  Session::HitViewing& viewing = *session.hitViewing;
  if (exit.browserEnd == BrowserEnd::PreviousHit) {
    // At the first hit the index stays at 1, and OpenHit opens that hit again with "Top".
    if (viewing.currentHit > 1) --viewing.currentHit;
    return OpenHit(session);
  }
  if (exit.browserEnd == BrowserEnd::NextHit) {
    if (viewing.currentHit < static_cast<int>(viewing.hits.size())) ++viewing.currentHit;
    return OpenHit(session);
  }
  // Any other exit to the File list ends the viewing, and the full list is restored before the
  // directory is listed again.
  EndViewing(session);
  session.rescanNeeded = true;
  return Next::To(Step::ReturnToList);
}

}  // namespace tabulon::shell
