// Which test files the running test program will run: a module's test files share one program, and each CTest
// entry selects one file's suites, so an environment that starts a server or changes the process acts only when
// its own file's tests run.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

namespace harness {

// True when a test defined in FILE (pass __FILE__) is selected to run. Valid from an environment's SetUp on.
inline bool RunsTestsOf(const char* file) {
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  for (int s = 0; s < unit.total_test_suite_count(); ++s) {
    const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const ::testing::TestInfo& info = *suite.GetTestInfo(t);
      if (info.should_run() && std::strcmp(info.file(), file) == 0) return true;
    }
  }
  return false;
}

}  // namespace harness
