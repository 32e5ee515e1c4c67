#pragma once

#include <string>

namespace tabulon::testing {

// Tables and indexes written by real database software. They are not part of the project:
// they are looked for in ../shared/fixtures/real-world/ beside the checkout, and the tests
// that read them skip where that folder is missing.

// The folder, ending in "/".
std::string RealWorldDir();
// Empty when the folder is there; otherwise why the tests that read it skip.
std::string RealWorldMissing();

}  // namespace tabulon::testing

// In a test body (it returns from it): skips the test when the real-world folder is missing.
#define TABULON_SKIP_WITHOUT_REAL_WORLD()                                                 \
  if (const std::string tabulonRealWorldMissing = ::tabulon::testing::RealWorldMissing(); \
      !tabulonRealWorldMissing.empty())                                                   \
  GTEST_SKIP() << tabulonRealWorldMissing
