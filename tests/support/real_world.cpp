/*
 * Takes the folder's place from a build-time macro and checks at run time whether it exists.
 */
#include "support/real_world.h"

#include <filesystem>

#ifndef TABULON_SHARED_DIR
#error "TABULON_SHARED_DIR must name the shared folder beside the checkout"
#endif

namespace tabulon::testing {

std::string RealWorldDir() {
  return std::string(TABULON_SHARED_DIR) + "/fixtures/real-world/";
}

std::string RealWorldMissing() {
  const std::string dir = RealWorldDir();
  std::error_code error;
  // With the error argument a failed lookup does not throw; it counts as missing.
  if (std::filesystem::is_directory(dir, error)) return "";
  return "needs ../shared/fixtures/real-world beside the checkout; " + dir + " is not there";
}

}  // namespace tabulon::testing
