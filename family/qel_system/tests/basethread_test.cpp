// The base thread: its stop handle works in a wait with other events, Stop joins, a stopped thread starts
// again with the handle reset, and the destructor joins a thread still running.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "family/qel_system/CBaseThread.h"
#include "platform/win/Handle.h"
#include "platform/win/WinSystem.h"

namespace {

constexpr DWORD kWaitMs = 10000;  // generous bound; a correct thread answers at once

// Serves a work event until the stop handle is set; each piece of work is acknowledged on the done event.
class WorkerThread : public CBaseThread {
 public:
  WorkerThread()
      : m_work(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_done(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  ~WorkerThread() override {
    Stop();
    CloseHandle(m_work);
    CloseHandle(m_done);
  }
  HANDLE Work() const { return m_work; }
  HANDLE Done() const { return m_done; }
  int Served() const { return m_served.load(); }
  DWORD BodyThreadId() const { return m_bodyThreadId.load(); }
  void StopFromBody() { m_stopFromBody = true; }
  BOOL BodyStopResult() const { return m_bodyStopResult.load(); }

 protected:
  DWORD Run() override {
    m_bodyThreadId = GetCurrentThreadId();
    HANDLE events[2] = {GetStopHandle(), m_work};
    for (;;) {
      DWORD which = WaitForMultipleObjects(2, events, FALSE, INFINITE);
      if (which == WAIT_OBJECT_0) return 7;
      if (which != WAIT_OBJECT_0 + 1) return 99;
      ResetEvent(m_work);
      ++m_served;
      if (m_stopFromBody) m_bodyStopResult = Stop();  // may not wait for itself
      SetEvent(m_done);
    }
  }

 private:
  HANDLE m_work;
  HANDLE m_done;
  std::atomic<int> m_served{0};
  std::atomic<DWORD> m_bodyThreadId{0};
  std::atomic<bool> m_stopFromBody{false};
  std::atomic<BOOL> m_bodyStopResult{TRUE};
};

TEST(BaseThread, StopHandleEndsAWaitOnSeveralEventsAndStopJoins) {
  WorkerThread thread;
  EXPECT_FALSE(thread.Stop()) << "nothing to join before Start";
  ASSERT_TRUE(thread.Start());
  EXPECT_FALSE(thread.Start()) << "already running";
  EXPECT_EQ(ERROR_BUSY, GetLastError());
  EXPECT_NE(0u, thread.GetThreadId());
  EXPECT_NE(GetCurrentThreadId(), thread.GetThreadId());

  for (int round = 1; round <= 2; ++round) {
    ASSERT_TRUE(SetEvent(thread.Work()));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread.Done(), kWaitMs));
    EXPECT_EQ(round, thread.Served());
  }
  EXPECT_TRUE(thread.IsRunning());
  EXPECT_EQ(thread.GetThreadId(), thread.BodyThreadId());

  ASSERT_TRUE(thread.Stop());
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(7u, thread.GetExitCode()) << "the body returned through the stop handle";
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread.GetStopHandle(), 0));

  // Started again: the stop handle is reset, so the body serves work instead of returning at once.
  ASSERT_TRUE(thread.Start());
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(thread.GetStopHandle(), 0));
  ASSERT_TRUE(SetEvent(thread.Work()));
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread.Done(), kWaitMs));
  EXPECT_EQ(3, thread.Served());
  ASSERT_TRUE(thread.Stop());
  EXPECT_EQ(7u, thread.GetExitCode());
}

TEST(BaseThread, StopCalledByTheBodyOnlySignals) {
  WorkerThread thread;
  thread.StopFromBody();
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(SetEvent(thread.Work()));
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread.Done(), kWaitMs));
  EXPECT_FALSE(thread.BodyStopResult());
  EXPECT_TRUE(thread.Stop()) << "joined from outside";
  EXPECT_EQ(7u, thread.GetExitCode());
}

// Bodies that use nothing of their own, so the base's destructor may be the one that joins them once they
// run. (A body not yet entered when the object goes is the subclass's to prevent, by stopping first.)
std::atomic<int> g_finished{0};
HANDLE g_entered = nullptr;

class PlainThread : public CBaseThread {
 protected:
  DWORD Run() override {
    SetEvent(g_entered);
    WaitForStop(INFINITE);
    ++g_finished;
    return 0;
  }
};

class FailingThread : public CBaseThread {
 protected:
  DWORD Run() override { throw std::runtime_error("body failed"); }
};

TEST(BaseThread, DestructorJoinsARunningThreadAndAnExceptionEndsOnlyTheBody) {
  g_finished = 0;
  g_entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  {
    PlainThread thread;
    ASSERT_TRUE(thread.Start());
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(g_entered, kWaitMs));
  }
  CloseHandle(g_entered);
  EXPECT_EQ(1, g_finished.load()) << "the body ran to its end before the object was gone";

  FailingThread failing;
  ASSERT_TRUE(failing.Start());
  ASSERT_TRUE(failing.Stop());
  EXPECT_EQ(static_cast<DWORD>(-1), failing.GetExitCode());
  EXPECT_FALSE(failing.IsRunning());
}

}  // namespace
