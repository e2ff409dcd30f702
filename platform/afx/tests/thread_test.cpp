// CWinThread and AfxBeginThread: suspended start, resuming, waiting on the thread handle, exit codes,
// AfxEndThread, and the deletion of thread objects.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/afx/CException.h"
#include "platform/afx/CWinThread.h"

namespace {

constexpr DWORD kWaitMs = 10000;  // a bound for the test, never a measure

// Job is shared between the test and the worker. ran is atomic because the worker may write it
// while the test reads it. The other fields are read only after the thread's handle is signaled.
struct Job {
  std::atomic<bool> ran{false};
  CWinThread* seenThread = nullptr;
  UINT result = 0;
};

// Records the CWinThread that the worker sees as current and returns result, which becomes the
// exit code.
UINT RunJob(LPVOID param) {
  Job* job = static_cast<Job*>(param);
  job->seenThread = AfxGetThread();
  job->ran = true;
  return job->result;
}

UINT EndEarly(LPVOID param) {
  Job* job = static_cast<Job*>(param);
  job->seenThread = AfxGetThread();
  // AfxEndThread ends the thread at once with result as the exit code, so the code after it never
  // runs and ran stays false.
  AfxEndThread(job->result);
  job->ran = true;  // never reached
  return 0;
}

TEST(ThreadTest, SuspendedThreadRunsOnlyAfterResume) {
  Job job;
  job.result = 42;
  // With CREATE_SUSPENDED, priority and stack size are applied at once, but RunJob waits for
  // ResumeThread.
  CWinThread* thread = AfxBeginThread(RunJob, &job, THREAD_PRIORITY_BELOW_NORMAL, 256 * 1024, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  // Turning off auto-delete keeps the object alive after the thread ends, so the test can read the
  // handle and delete the object itself.
  thread->m_bAutoDelete = FALSE;
  EXPECT_NE(thread->m_nThreadID, 0u);
  EXPECT_EQ(thread->GetThreadPriority(), THREAD_PRIORITY_BELOW_NORMAL);

  // While the thread is suspended, the handle is not signaled and the exit code is STILL_ACTIVE.
  EXPECT_EQ(WaitForSingleObject(thread->m_hThread, 0), WAIT_TIMEOUT);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread->m_hThread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_FALSE(job.ran);

  // ResumeThread returns the previous suspend count: 1 for the first resume, 0 once the thread is
  // no longer suspended.
  EXPECT_EQ(thread->ResumeThread(), 1u);
  ASSERT_EQ(WaitForSingleObject(thread->m_hThread, kWaitMs), WAIT_OBJECT_0);
  EXPECT_TRUE(job.ran);
  EXPECT_EQ(job.seenThread, thread);
  ASSERT_TRUE(GetExitCodeThread(thread->m_hThread, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(thread->ResumeThread(), 0u);
  delete thread;
}

TEST(ThreadTest, AfxEndThreadSetsTheExitCode) {
  Job job;
  job.result = 7;
  CWinThread* thread = AfxBeginThread(EndEarly, &job, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  thread->m_bAutoDelete = FALSE;
  thread->ResumeThread();
  // Passes the object itself, which converts to its thread handle.
  ASSERT_EQ(WaitForSingleObject(*thread, kWaitMs), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread->m_hThread, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_FALSE(job.ran);
  delete thread;

  // On a thread not started by AfxBeginThread, AfxEndThread throws and AfxGetThread returns null.
  EXPECT_THROW(AfxEndThread(1), CNotSupportedException);  // not a class-library thread
  EXPECT_EQ(AfxGetThread(), nullptr);
}

// Tells when it is destroyed.
class CProbeThread : public CWinThread {
 public:
  // The object holds references to the test's mutex, condition variable and flag, so those must
  // outlive it.
  CProbeThread(AFX_THREADPROC proc, LPVOID param, std::mutex& mutex, std::condition_variable& cv, bool& deleted)
      : CWinThread(proc, param), m_mutex(mutex), m_cv(cv), m_deleted(deleted) {}
  ~CProbeThread() override {
    // Sets the flag under the mutex before notifying, so the waiting predicate cannot miss the
    // change.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_deleted = true;
    m_cv.notify_all();
  }

 private:
  std::mutex& m_mutex;
  std::condition_variable& m_cv;
  bool& m_deleted;
};

TEST(ThreadTest, AutoDeleteObjectGoesWithItsThread) {
  std::mutex mutex;
  std::condition_variable cv;
  bool deleted = false;
  Job job;
  auto* thread = new CProbeThread(RunJob, &job, mutex, cv, deleted);
  HANDLE duplicate = nullptr;
  ASSERT_TRUE(thread->CreateThread(CREATE_SUSPENDED));
  // The handle is duplicated before resuming, because the object and its m_hThread can be deleted
  // as soon as the thread ends.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), thread->m_hThread, GetCurrentProcess(), &duplicate, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  thread->ResumeThread();  // from here on the thread owns the object
  {
    std::unique_lock<std::mutex> lock(mutex);
    // wait_for returns false if the object is not deleted within kWaitMs.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return deleted; }));
  }
  EXPECT_TRUE(job.ran);
  // The duplicate outlives the object and still reports the end.
  EXPECT_EQ(WaitForSingleObject(duplicate, kWaitMs), WAIT_OBJECT_0);
  CloseHandle(duplicate);
}

TEST(ThreadTest, DeletingASuspendedThreadEndsItWithoutRunning) {
  Job job;
  CWinThread* thread = AfxBeginThread(RunJob, &job, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  HANDLE duplicate = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), thread->m_hThread, GetCurrentProcess(), &duplicate, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  // Deleting the object of a thread that is still suspended ends the thread. The duplicate becomes
  // signaled, and RunJob never runs.
  delete thread;
  EXPECT_EQ(WaitForSingleObject(duplicate, kWaitMs), WAIT_OBJECT_0);
  EXPECT_FALSE(job.ran);
  CloseHandle(duplicate);

  DWORD code = 0;
  SetLastError(0);
  EXPECT_FALSE(GetExitCodeThread(INVALID_HANDLE_VALUE, &code));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // A null thread procedure is rejected with CInvalidArgException.
  EXPECT_THROW(AfxBeginThread(nullptr, nullptr), CInvalidArgException);
}

}  // namespace
