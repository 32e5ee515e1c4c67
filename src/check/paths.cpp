/*
 * Turns the paths given by the user into targets, each with an empty reason if it can be checked
 * or the reason it cannot. ExpandPaths handles the named paths in their order and passes
 * directories to Walk, which lists, sorts and filters the entries and calls itself for
 * subdirectories. Problems become targets of their own instead of ending the run, so the caller
 * can report them in place.
 */
#include "check/paths.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/text.h"

namespace tabulon::check {

namespace {

namespace fs = std::filesystem;

// The name must be longer than the extension, so a file called just ".DBF" does not count.
bool NamedLikeTable(const std::string& name) {
  return name.size() > 4 && platform::Upper(name.substr(name.size() - 4)) == ".DBF";
}

std::string Join(const std::string& directory, const std::string& name) {
  return directory.ends_with('/') ? directory + name : directory + "/" + name;
}

// Why a file of this type is not a table.
std::string NotATable(fs::file_type type) {
  switch (type) {
    // Reached for a directory named like a table, such as OLD.DBF, when subdirectories are not
    // walked, or for a link to one.
    case fs::file_type::directory:
      return "a directory, not a table";
    case fs::file_type::fifo:
      return "a FIFO, not a table";
    case fs::file_type::socket:
      return "a socket, not a table";
    case fs::file_type::block:
    case fs::file_type::character:
      return "a device, not a table";
    case fs::file_type::not_found:
      return "no such file or directory";
    default:
      return "not a regular file";
  }
}

void Walk(const std::string& directory, bool recursive, std::vector<Target>& targets) {
  std::error_code error;
  fs::directory_iterator entries(directory, error);
  if (error) {
    targets.push_back({directory, "the directory cannot be listed: " + error.message()});
    return;
  }
  // Names are collected before any is handled, so they can be sorted and a listing that fails
  // halfway adds one error instead of part of the tables.
  std::vector<std::string> names;
  for (fs::directory_iterator end; entries != end; entries.increment(error)) {
    if (error) break;
    names.push_back(entries->path().filename().string());
  }
  // A failed increment makes the iterator equal to end, so the loop may finish without seeing the
  // error; it has to be tested again here.
  if (error) {
    targets.push_back({directory, "the directory cannot be listed: " + error.message()});
    return;
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    // Skips hidden subdirectories as well as files; a hidden table named directly by the user is
    // still taken.
    if (name.starts_with('.')) continue;
    const std::string path = Join(directory, name);
    std::error_code linkError;
    // Looks at the entry itself, not at what a link points to, so linked directories are not
    // entered and a link to a parent cannot cause endless recursion.
    const fs::file_status own = fs::symlink_status(path, linkError);
    const bool realDirectory = !linkError && own.type() == fs::file_type::directory;
    if (recursive && realDirectory) {
      Walk(path, recursive, targets);
      continue;
    }
    if (!NamedLikeTable(name)) continue;
    std::error_code statusError;
    // This time links are followed, so a link to a regular file counts as a table.
    const fs::file_status status = fs::status(path, statusError);
    if (status.type() == fs::file_type::regular)
      targets.push_back({path, ""});
    else if (statusError && status.type() != fs::file_type::not_found)
      targets.push_back({path, statusError.message()});
    else if (own.type() == fs::file_type::symlink && status.type() == fs::file_type::not_found)
      targets.push_back({path, "a symbolic link to nothing"});
    else
      targets.push_back({path, NotATable(status.type())});
  }
}

}  // namespace

// A file named directly needs no .DBF extension. Repeated paths are not merged, so a table given
// twice yields two targets.
std::vector<Target> ExpandPaths(const std::vector<std::string>& paths, bool recursive) {
  std::vector<Target> targets;
  for (const std::string& path : paths) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::regular) {
      targets.push_back({path, ""});
    } else if (status.type() == fs::file_type::directory) {
      Walk(path, recursive, targets);
    } else if (error && status.type() != fs::file_type::not_found) {
      targets.push_back({path, error.message()});
    } else {
      std::error_code linkError;
      // Tells a dangling link from a path that does not exist, as both have the type not_found
      // once links are followed.
      const bool link = fs::symlink_status(path, linkError).type() == fs::file_type::symlink;
      targets.push_back({path, link && status.type() == fs::file_type::not_found
                                   ? "a symbolic link to nothing"
                                   : NotATable(status.type())});
    }
  }
  return targets;
}

}  // namespace tabulon::check
