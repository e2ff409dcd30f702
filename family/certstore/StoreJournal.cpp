// Stores out of write-ahead-log mode; see StoreJournal.h.
#include "family/certstore/StoreJournal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/win/ConfigOwnership.h"
#include "platform/win/OwnedFd.h"

namespace certstore {

namespace {

using amwin::OpenEntryAt;
using amwin::kobj::OwnedFd;

// The file header says write-ahead log (bytes 18 and 19, the write and read versions, are 2 for it).
bool InWalMode(int fd) {
  unsigned char header[20];
  if (::pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return false;
  return std::memcmp(header, "SQLite format 3", 16) == 0 && (header[18] == 2 || header[19] == 2);
}

bool Copy(int from, int to) {
  char buffer[65536];
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(from, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (::pwrite(to, buffer, static_cast<size_t>(got), at) != got) return false;
    at += got;
  }
}

// A folder of root's alone, removed with what is in it.
class PrivateFolder {
 public:
  PrivateFolder() {
    char pattern[] = "/tmp/amstoreXXXXXX";
    if (::mkdtemp(pattern) != nullptr) m_path = pattern;
  }
  ~PrivateFolder() {
    std::error_code ignored;  // a leftover in /tmp is root's alone, and harmless
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

struct SqliteClose {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};

bool CopyInto(int from, const std::string& path) {
  OwnedFd to(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  return to.Valid() && Copy(from, to.Get()) && to.Close();
}

// Checkpoints the log into the database at `path` and leaves it in rollback-journal mode.
bool Checkpoint(const std::string& path, std::string& why) {
  sqlite3* opened = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
  std::unique_ptr<sqlite3, SqliteClose> db(opened);
  if (rc != SQLITE_OK) return why = db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc), false;
  std::string mode;
  const auto take = [](void* out, int, char** values, char**) {
    *static_cast<std::string*>(out) = values[0] != nullptr ? values[0] : "";
    return 0;
  };
  if (sqlite3_exec(db.get(), "PRAGMA journal_mode=DELETE", take, &mode, nullptr) != SQLITE_OK) {
    return why = sqlite3_errmsg(db.get()), false;
  }
  if (mode != "delete") return why = "still in " + mode + " mode", false;
  return true;
}

// The rollback-journal copy of the store `name` in the root's folder `folder`, put in its place.
bool ToRollbackJournal(int folder, const std::string& name, const struct stat& info, int store, std::string& why) {
  PrivateFolder work;
  if (work.Path().empty()) return why = std::strerror(errno), false;
  const std::string copy = work.Path() + "/store";
  if (!CopyInto(store, copy)) return why = std::strerror(errno), false;
  OwnedFd wal(OpenEntryAt(folder, (name + "-wal").c_str(), O_RDONLY | O_NONBLOCK));
  struct stat walInfo {};
  // Root's log with one name (the walk made the account's root's copy; a second name may be another file of
  // root's the account linked there); its index ("-shm") is not taken: it is rebuilt.
  if (wal.Valid() && ::fstat(wal.Get(), &walInfo) == 0 && S_ISREG(walInfo.st_mode) && walInfo.st_uid == 0 &&
      walInfo.st_nlink == 1 && !CopyInto(wal.Get(), copy + "-wal")) {
    return why = std::strerror(errno), false;
  }
  if (!Checkpoint(copy, why)) return false;
  OwnedFd result(::open(copy.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!result.Valid() || InWalMode(result.Get())) return why = "the copy is still in write-ahead-log mode", false;
  const std::string temp = "." + name + ".journal";
  ::unlinkat(folder, temp.c_str(), 0);
  OwnedFd placed(OpenEntryAt(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
  const bool written = placed.Valid() && ::fchown(placed.Get(), 0, info.st_gid) == 0 &&
                       ::fchmod(placed.Get(), info.st_mode & 07777) == 0 && Copy(result.Get(), placed.Get()) &&
                       ::fsync(placed.Get()) == 0 && placed.Close() &&
                       ::renameat(folder, temp.c_str(), folder, name.c_str()) == 0;
  if (!written) {
    why = std::strerror(errno);
    ::unlinkat(folder, temp.c_str(), 0);
    return false;
  }
  // Checkpointed: a log left beside the store would only be replayed again.
  for (const char* end : {"-wal", "-shm"}) ::unlinkat(folder, (name + end).c_str(), 0);
  return true;
}

void ToRollbackJournalAt(int folder, const std::string& name, const std::string& shown, std::vector<std::string>& said) {
  OwnedFd store(OpenEntryAt(folder, name.c_str(), O_RDONLY | O_NONBLOCK));
  struct stat info {};
  // Only root's own plain files: what else is there the walk has said.
  if (!store.Valid() || ::fstat(store.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != 0 ||
      info.st_nlink != 1 || !InWalMode(store.Get())) {
    return;
  }
  std::string why;
  if (!ToRollbackJournal(folder, name, info, store.Get(), why)) {
    said.push_back(shown + ": left in write-ahead-log mode: " + why);
  }
}

}  // namespace

void StoresToRollbackJournal(const std::string& root, std::vector<std::string>& said) {
  OwnedFd top(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  OwnedFd data(top.Valid() ? OpenEntryAt(top.Get(), "data", O_RDONLY | O_DIRECTORY) : -1);
  if (!data.Valid()) return;
  const int listed = ::dup(data.Get());
  DIR* entries = listed < 0 ? nullptr : ::fdopendir(listed);
  if (entries == nullptr) {
    if (listed >= 0) ::close(listed);
    said.push_back(root + "/data: " + std::strerror(errno));
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(entries)) {
    if (entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN) names.emplace_back(entry->d_name);
  }
  ::closedir(entries);
  for (const std::string& name : names) ToRollbackJournalAt(data.Get(), name, root + "/data/" + name, said);
}

}  // namespace certstore
