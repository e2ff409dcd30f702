// A small thread wrapper: Start spawns n threads that each run Run on this object, Wait joins them.
#pragma once

#include <atomic>
#include <cstdint>

#include "Common/amACEFramework/amTimeValue.h"

class amBaseThread {
 public:
  amBaseThread();
  // Joins threads still counted; a subclass whose Run uses its own members calls Wait in its destructor.
  virtual ~amBaseThread();
  amBaseThread(const amBaseThread&) = delete;
  amBaseThread& operator=(const amBaseThread&) = delete;

  // The thread body; 0 in the base.
  virtual int Run();
  virtual bool IsRunning();

  // False when n < 1 or threads are already counted.
  bool Start(int32_t n);
  // False when no threads are counted or the wait fails (also when called from one of the threads).
  bool Wait();
  // Threads cannot be suspended from outside on this system: both answer false (ERROR_NOT_SUPPORTED) when
  // threads are counted, false when none are.
  bool Suspend();
  bool Resume();
  // Waits for every thread started through the framework's thread manager.
  static void WaitAll();
  static void Sleep(uint32_t milliseconds);
  static void Sleep(const amTimeValue& time);

  int32_t GetThreadCount() const { return m_nThreadCount; }

 private:
  std::atomic<bool> m_bRunning;
  int32_t m_nThreadCount;
  int32_t m_nGroupId;
};
