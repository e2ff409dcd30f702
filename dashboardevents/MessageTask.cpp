// The task's process-wide instance.
#include "dashboardevents/MessageTask.h"

#include <atomic>
#include <mutex>

#include "dashboardevents/AMQTask.h"

MessageTask::~MessageTask() = default;

MessageTask* MessageTask::GetInstance() {
  // Process-wide by nature: every poster of the process shares the one queue thread.
  static std::atomic<MessageTask*> instance{nullptr};
  static std::mutex creation;
  MessageTask* task = instance.load(std::memory_order_acquire);
  if (task != nullptr) return task;
  std::lock_guard<std::mutex> lock(creation);
  task = instance.load(std::memory_order_relaxed);
  if (task == nullptr) {
    task = new AMQTask();
    instance.store(task, std::memory_order_release);
  }
  return task;
}
