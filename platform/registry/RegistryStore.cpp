// The registry file with its lock and cache; see RegistryStore.h.
#include "platform/registry/RegistryStore.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/registry/RegText.h"
#include "platform/win/DurableFile.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/OwnedFd.h"
#include "platform/win/WinError.h"

namespace amreg {

namespace {

using amwin::kobj::OwnedFd;

constexpr mode_t kLockMode = 0600;
constexpr int kLockAttempts = 100;

// flock held for the lifetime of the object; released by closing the descriptor. The lock file is its
// maker's alone (0600): an account that could open it could take it exclusively and hold every reader and
// writer of the registry for good. So a lock file that is not the caller's alone (owner and mode, looked at
// before locking: an earlier layout's, or the account's own in a folder it owned) is replaced by a fresh one
// and never waited on; replacing takes a bounded number of rounds. Readers that may not open it (the service
// account) read without it.
class FileLock {
 public:
  FileLock(const std::string& path, int operation) {
    for (int attempt = 0; attempt < kLockAttempts && !fd_.Valid(); ++attempt) {
      if (!TakeOnce(path, operation)) return;
    }
  }
  bool Held() const { return fd_.Valid() || unlocked_; }
  // Why it is not held (an errno).
  int Error() const { return error_; }

 private:
  // False when the lock cannot be had; true with fd_ empty when another process replaced the file meanwhile.
  bool TakeOnce(const std::string& path, int operation) {
    OwnedFd fd(Open(path));
    error_ = errno;
    if (!fd.Valid()) {
      // Someone else's lock in a folder of ours: replaced. Else, since writers replace the registry file whole
      // by a rename, what a reader without the lock reads is one writer's file.
      if (error_ == EACCES && Replace(path)) return true;
      unlocked_ = operation == LOCK_SH && (error_ == EACCES || error_ == EROFS);
      return false;
    }
    if (!OursAlone(fd.Get())) {
      if (Replace(path)) return true;
      error_ = errno;
      unlocked_ = operation == LOCK_SH && (errno == EACCES || errno == EROFS || errno == EPERM);
      return false;
    }
    // Nobody else can open a file of ours alone: this waits on this user's own readers and writers only.
    int rc;
    do {
      rc = ::flock(fd.Get(), operation);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      error_ = errno;
      return false;
    }
    if (StillAt(fd.Get(), path)) fd_ = std::move(fd);
    return true;
  }

  // Made as the caller's own, never handed to the folder's owner; it takes the folder's group, as every file
  // of the layout does, which its mode lets in nowhere.
  static int Open(const std::string& path) {
    const int made = amwin::OpenUnfollowed(path, O_RDONLY | O_CREAT | O_EXCL, kLockMode);
    if (made >= 0) {
      ::fchmod(made, kLockMode);
      amwin::SetNewFileOwner(made, path);
      return made;
    }
    return errno == EEXIST ? amwin::OpenUnfollowed(path, O_RDONLY, 0) : -1;
  }

  static bool OursAlone(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
  }

  // A lock replaced by another process after our open guards nothing: the file at the path is the lock.
  static bool StillAt(int fd, const std::string& path) {
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
  }

  static bool Replace(const std::string& path) {
    const std::string fresh = path + "." + std::to_string(::getpid()) + ".new";
    ::unlink(fresh.c_str());
    OwnedFd made(Open(fresh));
    if (!made.Valid()) return false;
    if (::rename(fresh.c_str(), path.c_str()) != 0) {
      const int error = errno;
      ::unlink(fresh.c_str());
      errno = error;
      return false;
    }
    return true;
  }

  OwnedFd fd_;
  bool unlocked_ = false;
  int error_ = 0;
};

void Complain(const std::string& what) { std::fprintf(stderr, "amregistry: %s\n", what.c_str()); }

bool ReadAll(int fd, std::string& out) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(buffer, static_cast<size_t>(n));
  }
}

std::unique_ptr<RegKeyNode> EmptyTree() {
  auto root = std::make_unique<RegKeyNode>(L"");
  AddRegHives(*root);
  return root;
}

}  // namespace

RegistryStore::RegistryStore(std::string folder)
    : folder_(std::move(folder)), path_(folder_ + "/registry.reg"), lockPath_(folder_ + "/registry.lock") {
  std::error_code ec;  // a folder that cannot be made shows as ERROR_CANTOPEN on first use
  std::filesystem::create_directories(folder_, ec);
}

RegistryStore& RegistryStore::Default() {
  // Never destroyed: handles may still be used by static destructors of other modules at exit.
  static RegistryStore* store = new RegistryStore(amwin::RootFolder("registry"));
  return *store;
}

RegistryStore::Signature RegistryStore::SignatureOf(const struct stat& st) {
  Signature sig;
  sig.dev = st.st_dev;
  sig.ino = st.st_ino;
  sig.size = st.st_size;
  sig.mtimeSec = st.st_mtim.tv_sec;
  sig.mtimeNsec = st.st_mtim.tv_nsec;
  sig.ctimeSec = st.st_ctim.tv_sec;
  sig.ctimeNsec = st.st_ctim.tv_nsec;
  return sig;
}

LONG RegistryStore::Read(const std::function<LONG(const RegKeyNode& root)>& reader) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Writers replace the file by a rename under the exclusive lock: a file still carrying the signature of the
  // tree held here is that tree, so one stat answers without taking the lock.
  if (Unchanged()) return reader(*root_);
  FileLock lock(lockPath_, LOCK_SH);
  if (!lock.Held()) {
    Complain(lockPath_ + ": cannot take the lock: " + std::strerror(lock.Error()));
    return static_cast<LONG>(ERROR_CANTOPEN);
  }
  const LONG rc = Refresh();
  if (rc != static_cast<LONG>(ERROR_SUCCESS)) return rc;
  return reader(*root_);
}

uint64_t RegistryStore::Version() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (Unchanged()) return version_;
  FileLock lock(lockPath_, LOCK_SH);
  if (!lock.Held() || Refresh() != static_cast<LONG>(ERROR_SUCCESS)) return ++version_;
  return version_;
}

LONG RegistryStore::Modify(const std::function<LONG(RegKeyNode& root, bool& changed)>& writer) {
  std::lock_guard<std::mutex> guard(mutex_);
  FileLock lock(lockPath_, LOCK_EX);
  if (!lock.Held()) {
    // Said, so that an account that may not write the registry learns why (the lock is root's alone).
    Complain(lockPath_ + ": cannot take the lock: " + std::strerror(lock.Error()));
    return static_cast<LONG>(ERROR_CANTOPEN);
  }
  LONG rc = Refresh();
  if (rc != static_cast<LONG>(ERROR_SUCCESS)) return rc;
  bool changed = false;
  rc = writer(*root_, changed);
  if (!changed) return rc;
  ++version_;
  if (rc != static_cast<LONG>(ERROR_SUCCESS)) {
    loaded_ = false;  // a writer that failed half-way: forget its changes, the file still has the truth
    return rc;
  }
  const LONG written = WriteFile();
  if (written != static_cast<LONG>(ERROR_SUCCESS)) {
    loaded_ = false;
    return written;
  }
  return rc;
}

bool RegistryStore::Unchanged() const {
  if (!loaded_) return false;
  struct stat st;
  if (::stat(path_.c_str(), &st) != 0) return errno == ENOENT && signature_ == Signature();
  return SignatureOf(st) == signature_;
}

LONG RegistryStore::Refresh() {
  // Never waited on: a FIFO (or anything but a plain file) at the name is refused, not read.
  OwnedFd fd(amwin::OpenUnfollowed(path_, O_RDONLY));
  if (!fd.Valid()) {
    if (errno != ENOENT) return static_cast<LONG>(ERROR_CANTREAD);
    const Signature missing;  // no file yet: an empty registry
    if (!loaded_ || !(signature_ == missing)) {
      root_ = EmptyTree();
      signature_ = missing;
      loaded_ = true;
      ++version_;
    }
    return static_cast<LONG>(ERROR_SUCCESS);
  }
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0) return static_cast<LONG>(ERROR_CANTREAD);
  const Signature sig = SignatureOf(st);
  if (loaded_ && sig == signature_) return static_cast<LONG>(ERROR_SUCCESS);
  return LoadFile(fd.Get(), sig);
}

LONG RegistryStore::LoadFile(int fd, const Signature& sig) {
  std::string bytes;
  if (!ReadAll(fd, bytes)) return static_cast<LONG>(ERROR_CANTREAD);
  std::vector<RegChange> changes;
  std::string error;
  if (!ParseRegText(bytes, changes, error)) {
    if (!(sig == reportedBad_)) {
      Complain(path_ + ": " + error + "; the registry cannot be used and will not be written until the file is fixed");
      reportedBad_ = sig;
    }
    loaded_ = false;
    return static_cast<LONG>(ERROR_BADDB);
  }
  auto root = EmptyTree();
  ApplyRegChanges(changes, *root);
  root_ = std::move(root);
  signature_ = sig;
  loaded_ = true;
  ++version_;
  return static_cast<LONG>(ERROR_SUCCESS);
}

LONG RegistryStore::WriteFile() {
  const std::string text = FormatRegText(*root_);
  amwin::DurableFileOptions options;
  options.temp = path_ + ".tmp";  // a link left there by whoever could write the folder is not followed
  // Root's, read by the service's group (the folder's): the registry may hold passwords, other users get nothing.
  options.mode = amwin::kPrivateFileMode;
  const amwin::DurableResult written = amwin::WriteFileDurably(path_, text, std::move(options));
  if (!written.Replaced()) {
    Complain(path_ + ": cannot write: " + std::strerror(written.error));
    return static_cast<LONG>(ERROR_CANTWRITE);
  }
  if (!written.Ok()) Complain(folder_ + ": cannot sync the folder: " + std::strerror(written.error));
  struct stat now;
  if (::stat(path_.c_str(), &now) == 0) {
    signature_ = SignatureOf(now);
  } else {
    loaded_ = false;
  }
  return static_cast<LONG>(ERROR_SUCCESS);
}

}  // namespace amreg
