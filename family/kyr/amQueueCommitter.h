// Group commit of queue hand-offs. A hand-off renames a finished file into its queue folder without a sync
// of its own and then asks for a commit; the committer's thread runs one file-system sync (syncfs) for
// every commit asked for since its last one and then tells each asker, so the file's data and its name in
// the folder reach the disk once per batch instead of once per message. Every commit is answered by a sync
// that began after it was asked for.
//
// Owned by the queue entry manager (one per process); `done` callbacks run on the committer's thread and
// must only hand the result on (post it), never block.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class amQueueCommitter {
 public:
  // true: the file system holding the folder has been synced; false: the sync failed.
  using Done = std::function<void(bool synced)>;

  amQueueCommitter() = default;
  // Answers what is still waiting (with a last sync) and ends the thread.
  ~amQueueCommitter();
  amQueueCommitter(const amQueueCommitter&) = delete;
  amQueueCommitter& operator=(const amQueueCommitter&) = delete;

  // Asks for a sync of the file system holding `folder` (UTF-8); `done` is called exactly once. The thread
  // starts with the first commit; when it cannot, the sync runs here and `done` is called before returning.
  void Commit(const std::string& folder, Done done);

  // Test seams: while held no sync starts (commits wait); with failing set every sync reports a failure.
  void Hold(bool hold);
  void FailSyncs(bool fail);
  // Syncs run so far.
  uint64_t GetSyncCount() const;

 private:
  struct Waiter {
    std::string folder;
    Done done;
  };
  void Run();
  // Syncs each folder's file system once; whether all succeeded.
  bool SyncFolders(const std::vector<Waiter>& batch);
  int FolderHandle(const std::string& folder);

  mutable std::mutex m_Mutex;
  std::condition_variable m_Wake;
  std::vector<Waiter> m_Waiting;
  bool m_bHeld = false;
  bool m_bFailing = false;
  bool m_bStopping = false;
  uint64_t m_nSyncs = 0;
  std::thread m_Thread;
  // Open folder handles by path, kept for later batches; only the committer's thread uses them.
  std::map<std::string, int> m_Handles;
};
