// The process's counters through the PM_ functions: they work before the block is open and when it cannot
// be opened, and opening publishes the values counted so far. One scenario, since the block is one per
// process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "family/kyrperfmon/CPerfCounterBlock.h"
#include "family/kyrperfmon/PerfMon.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/WinError.h"
#include "platform/win/WinSystem.h"

namespace {

TEST(ProcessCounters, CountLocallyUntilPublishedThenPublishWhatWasCounted) {
  std::string root = amwin::InstallRoot();
  amwin::RootFolder("run");

  EXPECT_EQ(nullptr, PM_GetPerformanceCounterMemory(CPerfCounterBlock::kCounterCount));
  EXPECT_FALSE(PM_SetPerformanceCounter(CPerfCounterBlock::kCounterCount, 1));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());

  ASSERT_TRUE(PM_SetPerformanceCounter(16, 5));
  InterlockedExchangeAdd(PM_GetPerformanceCounterMemory(16), 2);
  EXPECT_EQ(7, PM_GetPerformanceCounter(16));

  // A root below a plain file: the run folder cannot exist, the block cannot be published.
  std::string blocker = root + "/blocker";
  std::ofstream(blocker) << "x";
  ::setenv("AM_ROOT", blocker.c_str(), 1);
  EXPECT_FALSE(PM_OpenPerformanceData(L"proc"));
  EXPECT_NE(ERROR_SUCCESS, GetLastError());
  InterlockedIncrement(PM_GetPerformanceCounterMemory(16));
  EXPECT_EQ(8, PM_GetPerformanceCounter(16)) << "counting goes on unpublished";

  ::setenv("AM_ROOT", root.c_str(), 1);
  ASSERT_TRUE(PM_OpenPerformanceData(L"proc"));
  LONG* published = PM_GetPerformanceCounterMemory(16);
  CPerfCounterBlock reader;
  ASSERT_TRUE(reader.OpenForRead(CPerfCounterBlock::ReaderPath(L"proc")));
  EXPECT_EQ(8, reader.ReadCounter(16)) << "values counted before opening are published";

  InterlockedExchangeAdd(published, -10);
  ASSERT_TRUE(PM_SetPerformanceCounter(22, 42));
  EXPECT_EQ(8, reader.ReadCounter(16)) << "a reader holds the copy it took";
  ASSERT_TRUE(reader.OpenForRead(CPerfCounterBlock::ReaderPath(L"proc")));
  EXPECT_EQ(-2, reader.ReadCounter(16));
  EXPECT_EQ(42, reader.ReadCounter(22));

  EXPECT_TRUE(PM_OpenPerformanceData(L"other")) << "a second open keeps the block";
  EXPECT_EQ(published, PM_GetPerformanceCounterMemory(16));
  EXPECT_FALSE(std::ifstream(CPerfCounterBlock::ReaderPath(L"other")).good());
}

}  // namespace
