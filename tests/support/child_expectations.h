#pragma once

#include <gtest/gtest.h>

#include "support/child_process.h"

namespace tabulon::testing {

// For ASSERT_TRUE and EXPECT_TRUE: the child exited with status 0; otherwise how it ended,
// with both its outputs. Header-only, so that the support library needs no GoogleTest.
inline ::testing::AssertionResult ExitedWithZero(const ChildRun& run) {
  if (run.status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << Describe(run);
}

}  // namespace tabulon::testing
