// The control thread of a proactor-based service. Start opens the worker pool on the process's proactor
// and runs one control thread that waits for the service's three events (stop, pause, resume); Stop sets
// the stop event, ends the proactor loop, joins every thread and closes the proactor, after which Start may
// run again on a fresh proactor. What pausing means to sessions is decided by subclasses. A start that
// fails leaves nothing running, so a later Start can succeed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "Common/amACEFramework/amBaseThread.h"
#include "family/propstore/amEvent.h"
#include "family/propstore/amMuxEvent.h"
#include "family/propstore/amSmartPointer.h"
#include "platform/win/WinTypes.h"

class amServiceWorkerThreadPool;

class amServiceControlThread : private amBaseThread {
 public:
  amServiceControlThread();
  ~amServiceControlThread() override;

  // One of the service events fired: traces it; the stop event ends the control thread's loop. 0, or -1
  // for a handle that is not one of the three.
  virtual int handle_signal(HANDLE hSignalled);

  virtual bool Start(int32_t threadCount);
  // messageId: the service log record written when the worker pool is stopped.
  virtual bool Stop(DWORD messageId);
  virtual bool Pause();
  virtual bool Resume();
  virtual bool IsPaused();
  bool IsRunning() override;
  // Writes the service log record of Stop; the base traces it (the service's subclass logs it).
  virtual void LogPoolStopped(DWORD messageId);

  // The worker pool while running, else null.
  amServiceWorkerThreadPool* GetWorkerPool() const { return m_pWorkerPool.get(); }

 protected:
  // The control thread's loop: waits for the three events until the stop event.
  int Run() override;

 private:
  bool RegisterEvents();

  bool m_bPaused;
  std::atomic<bool> m_bRunning;  // read without the state mutex
  bool m_bEventsRegistered;
  bool m_bLoopEnded;  // set by the stop event on the control thread
  amSmartPointer<amEvent> m_PauseEvent;
  amSmartPointer<amEvent> m_ResumeEvent;
  amSmartPointer<amEvent> m_StopEvent;
  amMuxEvent m_Events;  // the events the control thread waits for
  std::mutex m_StateMutex;
  std::unique_ptr<amServiceWorkerThreadPool> m_pWorkerPool;
};
