// The worker pool: each of its threads runs one of the proactor's event loops (the first worker the first
// loop, and so on), so every socket, file and timer completion of the service runs on one of them. The
// threads start with the pool and leave when the loops are ended.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

class amProactor;

class amServiceWorkerThreadPool final {
 public:
  // Starts threadCount threads at once; activation fails for a count below 1.
  amServiceWorkerThreadPool(int32_t threadCount, amProactor* proactor);
  // Waits for the threads (the loop must have been ended).
  ~amServiceWorkerThreadPool();
  amServiceWorkerThreadPool(const amServiceWorkerThreadPool&) = delete;
  amServiceWorkerThreadPool& operator=(const amServiceWorkerThreadPool&) = delete;

  // One worker's body: runs the given loop.
  int svc(int32_t loop = 0);
  // Called by each worker as it leaves; nothing to release here.
  int close(uint32_t flags = 0);
  // Joins every worker; 0.
  int wait();
  bool IsActive() const;
  int32_t GetThreadCount() const { return m_nThreadCount; }

  // Workers currently inside an event loop, in the whole process.
  static int32_t GetWorkerThreadCount();

 private:
  int32_t m_nActivationResult;
  int32_t m_nThreadCount;
  amProactor* m_pProactor;
  std::vector<std::thread> m_Threads;
};
