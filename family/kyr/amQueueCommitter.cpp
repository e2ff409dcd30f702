// Group commit of queue hand-offs; see the header.
#include "family/kyr/amQueueCommitter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "family/qelplatform/Tracer.h"

amQueueCommitter::~amQueueCommitter() {
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bStopping = true;
    m_bHeld = false;
  }
  m_Wake.notify_all();
  if (m_Thread.joinable()) m_Thread.join();
  for (const auto& handle : m_Handles) ::close(handle.second);
}

void amQueueCommitter::Commit(const std::string& folder, Publish publish, Done done, const std::string& file,
                              bool askerMayWait, int handle) {
  std::vector<Waiter> alone;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Lone: nothing syncing or waiting now, and nobody asked while the last sync ran (a busy moment between
    // two batches of many sessions is not taken for a lone session).
    const bool lone =
        askerMayWait && m_bQuietLastSync && !m_bSyncing && !m_bHeld && !m_bStopping && m_Waiting.empty();
    if (!lone && StartThread()) {
      m_Waiting.push_back(Waiter{folder, std::move(publish), std::move(done), file, handle});
      m_Wake.notify_one();
      return;
    }
    // Nothing to share a sync with (or no thread to wait for): the asker syncs its own hand-off now.
    m_bSyncing = true;
  }
  alone.push_back(Waiter{folder, std::move(publish), std::move(done), file, handle});
  CommitBatch(alone);
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_bSyncing = false;
  m_bQuietLastSync = m_Waiting.empty();
  // What came meanwhile is the committer thread's next batch.
  if (!m_Waiting.empty()) m_Wake.notify_one();
}

bool amQueueCommitter::StartThread() {
  if (m_Thread.joinable()) return true;
  if (m_bStopping) return false;
  try {
    m_Thread = std::thread(&amQueueCommitter::Run, this);
  } catch (const std::system_error& e) {
    Tracer::TraceError("amQueueCommitter::Commit - cannot start the commit thread: %s", e.what());
    return false;
  }
  return true;
}

void amQueueCommitter::Hold(bool hold) {
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bHeld = hold;
  }
  m_Wake.notify_all();
}

void amQueueCommitter::FailSyncs(bool fail) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_bFailing = fail;
}

uint64_t amQueueCommitter::GetSyncCount() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_nSyncs;
}

size_t amQueueCommitter::GetWaitingCount() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Waiting.size();
}

void amQueueCommitter::Run() {
  std::unique_lock<std::mutex> lock(m_Mutex);
  for (;;) {
    m_Wake.wait(lock, [this] { return m_bStopping || (!m_bHeld && !m_bSyncing && !m_Waiting.empty()); });
    if (m_Waiting.empty()) break;  // stopping with nothing left
    // Everything asked for until now rides on this sync; what comes meanwhile waits for the next one.
    std::vector<Waiter> batch;
    batch.swap(m_Waiting);
    m_bSyncing = true;
    lock.unlock();
    CommitBatch(batch);
    lock.lock();
    m_bSyncing = false;
    m_bQuietLastSync = batch.size() == 1 && m_Waiting.empty();
  }
}

void amQueueCommitter::CommitBatch(std::vector<Waiter>& batch) {
  // Published first: one sync then carries the data and the names together, and no answer comes before it.
  std::vector<bool> published(batch.size(), false);
  bool any = false;
  for (size_t i = 0; i < batch.size(); ++i) {
    published[i] = !batch[i].publish || batch[i].publish();
    any = any || published[i];
  }
  // A lone session would pay a sync of the whole file system per message; its own file's fsync costs less.
  // Larger batches share one file-system sync.
  const bool small = batch.size() <= kSmallBatch &&
                     std::all_of(batch.begin(), batch.end(), [](const Waiter& waiter) { return !waiter.file.empty(); });
  const bool synced = any && (small ? SyncFiles(batch) : SyncFolders(batch));
  for (size_t i = 0; i < batch.size(); ++i) {
    if (batch[i].handle >= 0) ::close(batch[i].handle);
    batch[i].handle = -1;
    batch[i].done(synced && published[i]);
  }
}

bool amQueueCommitter::StartSync() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  ++m_nSyncs;
  return !m_bFailing;
}

bool amQueueCommitter::SyncFiles(const std::vector<Waiter>& batch) {
  if (!StartSync()) return false;
  for (const Waiter& waiter : batch) {
    // The file's fsync writes its data, its inode and, for a newly named file, its folder entry. Through
    // the asker's own descriptor when it gave one: the same inode, without a second path walk and open.
    const bool own = waiter.handle >= 0;
    const int handle = own ? waiter.handle : ::open(waiter.file.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = handle >= 0 && ::fsync(handle) == 0;
    const int error = errno;
    if (handle >= 0 && !own) ::close(handle);
    if (!synced) {
      Tracer::TraceError("amQueueCommitter - cannot sync %s: errno %d", waiter.file.c_str(), error);
      return false;
    }
  }
  return true;
}

bool amQueueCommitter::SyncFolders(const std::vector<Waiter>& batch) {
  const bool failing = !StartSync();
  bool synced = !failing;
  std::vector<std::string> done;
  for (const Waiter& waiter : batch) {
    bool seen = false;
    for (const std::string& folder : done) seen = seen || folder == waiter.folder;
    if (seen || failing) continue;
    done.push_back(waiter.folder);
    const int handle = FolderHandle(waiter.folder);
    // syncfs writes back every file's data and every name of the file system, then flushes the device once.
    if (handle < 0 || ::syncfs(handle) != 0) {
      Tracer::TraceError("amQueueCommitter - cannot sync the file system of %s: errno %d", waiter.folder.c_str(),
                         errno);
      synced = false;
    }
  }
  return synced;
}

int amQueueCommitter::FolderHandle(const std::string& folder) {
  auto found = m_Handles.find(folder);
  if (found != m_Handles.end()) return found->second;
  const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle >= 0) m_Handles.emplace(folder, handle);
  return handle;
}
