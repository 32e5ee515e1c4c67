#include "structure/structure_screen.h"

namespace tabulon::structure {

// Stands in until the browser and the index readers are in the build.
shell::Next RunStructureScreen(shell::Session&) {
  return shell::Next::ReturnToList;
}

}  // namespace tabulon::structure
