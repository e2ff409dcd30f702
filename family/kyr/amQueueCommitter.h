// Group commit of queue hand-offs. A hand-off asks for a commit with the step that publishes its file (the
// rename into the queue folder); the committer's thread takes every commit asked for since its last batch,
// publishes them and then makes their data, inodes and new names durable with one sync of their file
// systems (syncfs), and only then tells each asker. A lone hand-off that names its published file is made
// durable by one fsync of that file instead: the file systems this runs on write a new name's folder entry
// with the file's own fsync (ext4 without a journal syncs the parent of a newly named file; with a journal,
// XFS and btrfs log the rename with the inode), so a lone message costs one device flush, not a whole file
// system's write-back. Every commit is answered by a sync that began after it was published.
// A crash inside that sync can leave a queued name over data that did not all reach the disk; its asker was
// not answered, so its client was never told the message was taken and sends it again.
// A commit whose asker may wait for it (a session whose event loop serves no other), that finds
// nothing syncing and nothing waiting, and whose last sync served one commit alone, is synced at once on the
// asker's thread: a lone session then pays no hand-over to the committer's thread and back; commits that come
// meanwhile wait for the committer's thread, which takes them as one batch when the asker is done.
//
// Owned by the queue entry manager (one per process); `done` callbacks run on the committer's thread or on
// the asker's (within Commit) and must only hand the result on (post it), never block.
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
  // Makes the committed file visible (renames it into its folder); false when it could not.
  using Publish = std::function<bool()>;

  amQueueCommitter() = default;
  // Answers what is still waiting (with a last sync) and ends the thread.
  ~amQueueCommitter();
  amQueueCommitter(const amQueueCommitter&) = delete;
  amQueueCommitter& operator=(const amQueueCommitter&) = delete;

  // Asks for `publish` (may be empty) and then a sync of the file system holding `folder` (UTF-8); `done` is
  // called exactly once, with true only when `publish` and the sync succeeded. The thread starts with the
  // first commit; when it cannot, the commit runs here and `done` is called before returning.
  // With `askerMayWait` a lone commit is synced before Commit returns (see above), `done` called on the
  // asker's thread; without it Commit never waits for a sync.
  // `file` (UTF-8, may be empty) is the path the file has once published: a batch of at most kSmallBatch
  // files that all name theirs is made durable file by file (fsync of each) rather than by syncing the whole
  // file system, which on a busy disk writes back everyone's data.
  // `handle` (-1 for none) is an open descriptor of that file, the committer's from now on: the file is
  // synced through it (no second open) and it is closed once the commit is answered, whatever the outcome.
  void Commit(const std::string& folder, Publish publish, Done done, const std::string& file = std::string(),
              bool askerMayWait = false, int handle = -1);
  static constexpr size_t kSmallBatch = 1;

  // Test seams: while held no sync starts (commits wait); with failing set every sync reports a failure.
  void Hold(bool hold);
  void FailSyncs(bool fail);
  // Syncs run so far; commits waiting for the next batch.
  uint64_t GetSyncCount() const;
  size_t GetWaitingCount() const;

 private:
  struct Waiter {
    std::string folder;
    Publish publish;
    Done done;
    std::string file;
    int handle = -1;  // owned; closed after the batch
  };
  void Run();
  // Starts the committer's thread when it is not running; false when it cannot. Under m_Mutex.
  bool StartThread();
  // Publishing, the one sync, answers: one batch.
  void CommitBatch(std::vector<Waiter>& batch);
  // Syncs each folder's file system once; whether all succeeded.
  bool SyncFolders(const std::vector<Waiter>& batch);
  // Small batches: each published file synced on its own (data, inode and name); whether all succeeded.
  bool SyncFiles(const std::vector<Waiter>& batch);
  // Counts a sync and tells whether syncs are to fail (the test seam).
  bool StartSync();
  int FolderHandle(const std::string& folder);

  mutable std::mutex m_Mutex;
  std::condition_variable m_Wake;
  std::vector<Waiter> m_Waiting;
  bool m_bHeld = false;
  bool m_bFailing = false;
  bool m_bStopping = false;
  bool m_bSyncing = false;  // a batch is being committed, by the committer's thread or inline
  bool m_bQuietLastSync = true;  // the last sync served one commit and none was asked meanwhile
  uint64_t m_nSyncs = 0;
  std::thread m_Thread;
  // Open folder handles by path, kept for later batches; only the thread running a batch uses them.
  std::map<std::string, int> m_Handles;
};
