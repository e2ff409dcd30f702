// The library's own proactor loop thread: completions it runs may create COM objects on it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "Common/amACEFramework/amProactor.h"
#include "dashboardevents/ACEEventLoopThread.h"
#include "platform/com/ComApi.h"
#include "platform/com/tests/testserver/ITestCalc.h"
#include "tests/harness/ChildProcess.h"
#include "tests/harness/Wait.h"

namespace {

// Registers the test COM server first; a non-zero exit fails the test and shows the tool's output.
TEST(EventLoopThread, CompletionsCreateRegisteredObjectsOnTheLoopThread) {
  harness::SpawnOptions regsvr;
  regsvr.argv = {AMREGSVR, AMCOM_TEST_SERVER};
  std::string output;
  ASSERT_EQ(harness::RunProgram(regsvr, output, std::chrono::seconds(30)), 0) << output;

  // The loop thread must run before the post, since it is the thread that runs the completion.
  ACEEventLoopThread loop;
  std::atomic<bool> done{false};
  HRESULT created = E_FAIL;
  LONG sum = 0;
  std::thread::id thread;
  // The completion records its thread, creates the registered calculator in-process and adds 2 and
  // 40 through it.
  amProactor::instance()->post(0, [&] {
    thread = std::this_thread::get_id();
    ITestCalc* calc = nullptr;
    created = CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCalc,
                               reinterpret_cast<void**>(&calc));
    if (calc != nullptr) {
      calc->Add(2, 40, &sum);
      calc->Release();
    }
    done = true;
  });
  // The captured locals stay alive because the test waits here until the completion sets the flag.
  ASSERT_TRUE(harness::WaitUntil([&] { return done.load(); }));
  EXPECT_EQ(created, S_OK);
  EXPECT_EQ(sum, 42);
  // The object was created and used on the loop thread, not on the test's own.
  EXPECT_NE(thread, std::this_thread::get_id());
}

}  // namespace
