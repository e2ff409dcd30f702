// The files behind one named kernel object shared between processes, in the folder of the caller's named
// objects (ObjectFolder.h: root's own, or the service account's run folder):
//   sync.<name>.obj  the object's state, mapped by every process that has the object open; an exclusive flock
//                    on it (the guard) covers short read-modify-write steps and the decision to create
//   sync.<name>.use  each process that has the object open holds a shared flock on it, so "no process has it
//                    open" (the object has ceased to exist and is made afresh) is an exclusive flock that succeeds
//   sync.<name>.own  ownership locks: a mutex owner's exclusive flock, semaphore holders' byte locks
// The kernel drops every one of these locks when a process dies, which is what makes the objects crash-safe.
// The last process to close an object removes the files; a process that dies leaves them, and the next
// creator of the name starts afresh in them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/win/OwnedFd.h"
#include "platform/win/WinTypes.h"

namespace amwin::kobj {

enum class ObjectKind : uint32_t { kEvent = 1, kMutex = 2, kSemaphore = 3 };

class SharedObjectFile {
 public:
  static constexpr size_t kStateSize = 8192 - 64;

  // Whether `name` means an unnamed object (null, empty, or nothing after the namespace prefix).
  static bool IsUnnamed(LPCWSTR name);

  // The path stem of the files for `name`. Every character outside [A-Za-z0-9._-] is escaped, so no name can
  // leave the objects' folder; a long name is cut and completed with a hash of the whole.
  static std::string PathStem(std::wstring_view name);

  // Opens the object. When no process has it open and `create` is set, it is made afresh: `init` fills the
  // zeroed state while the guard is held, before any other process can see it. Null with the last error set:
  // ERROR_FILE_NOT_FOUND when it does not exist and `create` is not set, ERROR_INVALID_HANDLE when the name
  // holds another kind of object, ERROR_BUSY when another process keeps its files locked past a short step.
  static std::unique_ptr<SharedObjectFile> Open(const std::string& stem, ObjectKind kind, bool create,
                                                const std::function<bool(SharedObjectFile&)>& init,
                                                bool* existed);

  SharedObjectFile(const SharedObjectFile&) = delete;
  SharedObjectFile& operator=(const SharedObjectFile&) = delete;
  ~SharedObjectFile();

  void* State() const;
  uint32_t* WakeWord() const;
  int OwnFd() const { return own_.Get(); }

  // The guard: held for short read-modify-write steps on the state. It excludes other processes only; threads
  // of this process that share the object must hold the dispatcher lock as well. Not waited for without
  // limit: whoever can open the files can hold it, so after some seconds Held() is false and the step is not
  // taken.
  class Guard {
   public:
    explicit Guard(const SharedObjectFile& file);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    bool Held() const { return held_; }

   private:
    int fd_;
    bool held_;
  };

 private:
  SharedObjectFile() = default;
  bool OpenFiles(const std::string& stem, bool create);
  bool Attach(ObjectKind kind, bool create, const std::function<bool(SharedObjectFile&)>& init, bool* existed,
              bool* removed);
  void RemoveIfLast();
  bool StateFileRemoved() const;
  bool MapFresh(ObjectKind kind);
  bool MapExisting(ObjectKind kind);

  std::string stem_;
  OwnedFd state_;
  OwnedFd use_;
  OwnedFd own_;
  void* map_ = nullptr;
};

}  // namespace amwin::kobj
