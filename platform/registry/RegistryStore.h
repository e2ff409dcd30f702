// The registry file of one folder and the in-memory tree read from it. Readers run under a shared
// flock, writers under an exclusive one on the lock file beside it, which is the folder owner's alone (0600):
// nobody else can open it and so hold the registry's users waiting; a lock file that others could open (an
// earlier version's) is replaced. Readers that may not open it read without it. The tree is read again whenever
// the file changed (inode, size, times) since it was last read, so every process sees the others'
// writes. A read whose file still has the signature of the tree held takes no lock. A change is
// written to a temporary file, synced and renamed over the registry file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/registry/RegKeyNode.h"
#include "platform/win/WinTypes.h"

namespace amreg {

class RegistryStore {
 public:
  // Keeps "registry.reg" and "registry.lock" in `folder` (created when missing).
  explicit RegistryStore(std::string folder);
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  // The store of the installation, over amwin::RootFolder("registry"). Process-wide because the
  // registry itself is: one tree cache and one in-process lock for every handle of the process.
  static RegistryStore& Default();

  // Runs `reader` on the current tree; its result is returned. ERROR_BADDB when the file does not
  // parse, ERROR_CANTREAD / ERROR_CANTOPEN when it cannot be read or locked.
  LONG Read(const std::function<LONG(const RegKeyNode& root)>& reader);

  // Runs `writer` on the current tree under the exclusive lock and writes the file when the writer
  // succeeded and set `changed`. ERROR_CANTWRITE when writing fails (the file stays as it was).
  LONG Modify(const std::function<LONG(RegKeyNode& root, bool& changed)>& writer);

  // A number that changes whenever the tree readers see changes (read again from a changed file, or changed
  // here), after the same check a read makes: what a caller derived from the tree holds while the number
  // stays. A registry that cannot be read gives a new number on every call.
  uint64_t Version();

  const std::string& FilePath() const { return path_; }

 private:
  struct Signature {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    long mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
    bool operator==(const Signature&) const = default;
  };

  // The tree held is loaded and the file still has its signature.
  bool Unchanged() const;
  LONG Refresh();
  LONG LoadFile(int fd, const Signature& sig);
  LONG WriteFile();
  static Signature SignatureOf(const struct stat& st);

  std::string folder_;
  std::string path_;
  std::string lockPath_;
  std::mutex mutex_;  // one caller of this process at a time; the flock orders the processes
  std::unique_ptr<RegKeyNode> root_;
  bool loaded_ = false;
  uint64_t version_ = 0;
  Signature signature_;
  Signature reportedBad_;  // the broken file already reported, so it is reported once
};

}  // namespace amreg
