// Keeps the threads that amBaseThread spawns, in groups, so that a group (or every thread) can be waited
// for. Process-wide by nature: WaitAll waits for every thread the framework started.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

class amThreadManager {
 public:
  static amThreadManager& instance();

  // Starts n threads running `body`; the group id (0 or more), or -1 when n < 1 or a thread cannot be made
  // (the threads already made are waited for first).
  int32_t spawn_n(int32_t n, const std::function<void()>& body);
  // Waits for every thread of the group; -1 for an unknown group, or when called from a thread of it.
  int wait_grp(int32_t group);
  // Waits for every thread spawned here, except the caller's own group.
  int wait();
  // Threads of running groups.
  size_t count_threads() const;

 private:
  struct Group {
    std::vector<std::thread> threads;
    bool joining = false;  // another caller is waiting for it
  };

  amThreadManager() = default;
  bool IsMember(const Group& group) const;
  int JoinGroup(std::unique_lock<std::mutex>& lock, int32_t group);

  mutable std::mutex m_Mutex;
  std::condition_variable m_GroupGone;
  std::map<int32_t, Group> m_Groups;
  int32_t m_nNextGroup = 0;
};
