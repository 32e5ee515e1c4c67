#pragma once

#include <string>
#include <vector>

namespace tabulon::check {

// A table to check, or a path that cannot be one and why.
struct Target {
  std::string path;
  std::string unreadable;  // empty for a regular file to check
};

// The tables the command line names, in order: a regular file as it is (whatever its
// name), a directory's entries whose names end in ".dbf" in any case, in byte order of
// their names (names beginning with "." are hidden), and with recursive the same in its
// subdirectories, depth first. Symbolic links to tables are followed; links to directories
// are not descended into, so no loop can be walked. A path that names nothing, an entry
// named like a table that is a directory (without recursive), a FIFO, a device, a socket,
// a dangling link or a link loop, and a directory that cannot be listed come back with
// the reason. The file types are looked at without opening anything.
std::vector<Target> ExpandPaths(const std::vector<std::string>& paths, bool recursive);

}  // namespace tabulon::check
