// Thread groups and waiting for them.
#include "Common/amACEFramework/amThreadManager.h"

#include <algorithm>
#include <system_error>

amThreadManager& amThreadManager::instance() {
  static amThreadManager manager;
  return manager;
}

int32_t amThreadManager::spawn_n(int32_t n, const std::function<void()>& body) {
  // Every body must be able to start. On a failure, the threads already started are joined (each
  // one finishes its body) and no group is recorded.
  if (n < 1) return -1;
  std::vector<std::thread> threads;
  try {
    for (int32_t i = 0; i < n; ++i) threads.emplace_back(body);
  } catch (const std::system_error&) {
    for (std::thread& thread : threads) thread.join();
    return -1;
  }
  std::lock_guard<std::mutex> guard(m_Mutex);
  // Group ids are handed out in increasing order and are never reused.
  const int32_t group = m_nNextGroup++;
  m_Groups[group].threads = std::move(threads);
  return group;
}

// A thread of the group cannot join itself, so JoinGroup refuses the call with -1.
bool amThreadManager::IsMember(const Group& group) const {
  const std::thread::id self = std::this_thread::get_id();
  return std::any_of(group.threads.begin(), group.threads.end(),
                     [&](const std::thread& thread) { return thread.get_id() == self; });
}

// Joins outside the lock; a second caller for the same group waits until the first has finished.
int amThreadManager::JoinGroup(std::unique_lock<std::mutex>& lock, int32_t group) {
  auto found = m_Groups.find(group);
  if (found == m_Groups.end()) return -1;
  if (IsMember(found->second)) return -1;
  if (found->second.joining) {
    // The first caller erases the group and notifies, which ends this wait.
    m_GroupGone.wait(lock, [&] { return m_Groups.count(group) == 0; });
    return 0;
  }
  found->second.joining = true;
  // The threads are moved out before joining, so count_threads no longer counts a group that is
  // being joined.
  std::vector<std::thread> threads = std::move(found->second.threads);
  lock.unlock();
  for (std::thread& thread : threads) thread.join();
  lock.lock();
  m_Groups.erase(group);
  m_GroupGone.notify_all();
  return 0;
}

int amThreadManager::wait_grp(int32_t group) {
  std::unique_lock<std::mutex> lock(m_Mutex);
  return JoinGroup(lock, group);
}

int amThreadManager::wait() {
  std::unique_lock<std::mutex> lock(m_Mutex);
  // The ids are copied first because JoinGroup lets go of the lock. Groups spawned during the wait
  // are not waited for, and a group already joined by someone else gives -1, which is ignored.
  std::vector<int32_t> groups;
  for (const auto& group : m_Groups) {
    if (!IsMember(group.second)) groups.push_back(group.first);
  }
  for (int32_t group : groups) JoinGroup(lock, group);
  return 0;
}

size_t amThreadManager::count_threads() const {
  std::lock_guard<std::mutex> guard(m_Mutex);
  size_t count = 0;
  for (const auto& group : m_Groups) count += group.second.threads.size();
  return count;
}
