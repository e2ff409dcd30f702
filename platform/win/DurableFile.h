// A file replaced whole or not at all: written under a temporary name in the target's folder, synced, renamed
// over the target and the folder synced, so a crash or a failure at any step leaves the old file as it was.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/win/OwnedFd.h"

namespace amwin {

struct DurableFileOptions {
  // The temporary's path, in the target's folder. Ending in "XXXXXX" it is made unique and never an existing
  // name; otherwise that fixed name is opened as OpenUnfollowed opens (a link planted there is not followed
  // when run as root) and truncated.
  std::string temp;
  mode_t mode = 0600;           // given to the file whatever the umask
  bool keepTargetMode = false;  // an existing target's permission bits instead of `mode`
  bool syncData = true;         // the data on disk before the rename
  bool replace = true;          // false: a target that exists is kept and the commit fails with EEXIST
  bool syncFolder = true;       // the new name on disk before the commit returns
};

enum class DurableStep { kNone, kCreate, kWrite, kSyncData, kPublish, kSyncFolder };

struct DurableResult {
  int error = 0;  // an errno; 0 when every step went well
  DurableStep step = DurableStep::kNone;  // the step that failed

  bool Ok() const { return error == 0; }
  // The target holds the new content, only its folder entry may not be on disk yet.
  bool Replaced() const { return error == 0 || step == DurableStep::kSyncFolder; }
};

class DurableFile {
 public:
  DurableFile(std::string target, DurableFileOptions options);
  ~DurableFile();  // the temporary goes unless it was committed
  DurableFile(const DurableFile&) = delete;
  DurableFile& operator=(const DurableFile&) = delete;

  // Makes the temporary with the options' mode. Run as root, the file stays root's (SetNewFileOwner): outside
  // root's own folders no mode gives the group or others any access to it.
  DurableResult Create();
  // Gives the temporary the permission bits `mode`, less what SetNewFileOwner took away; false with errno.
  bool SetMode(mode_t mode);
  // The temporary's descriptor, for the caller's writes, after Create.
  int Get() const { return fd_.Get(); }
  const std::string& TempPath() const { return temp_; }
  DurableResult Write(std::string_view bytes);
  // Syncs and closes the temporary, puts it in the target's place and syncs the folder.
  DurableResult Commit();

 private:
  // Closes the temporary and removes it unless it was committed.
  void Discard();
  DurableResult Fail(DurableStep step, int error);

  std::string target_;
  DurableFileOptions options_;
  std::string temp_;
  kobj::OwnedFd fd_;
  bool made_ = false;  // a temporary of ours stands at temp_
  mode_t allowed_ = 07777;  // the permission bits the file may have
};

// The whole of `bytes` as the new content of `target`.
DurableResult WriteFileDurably(const std::string& target, std::string_view bytes, DurableFileOptions options);

// rename(2) that never replaces an existing entry; 0 or an errno (EEXIST when the name is taken). Where the
// file system lacks RENAME_NOREPLACE a hard link (files) or a reserved empty folder (folders) does it, both of
// which fail atomically when the name is taken.
int RenameNoReplace(const std::string& from, const std::string& to, bool isDir);

// fsync of a file or folder by path; 0 or an errno.
int SyncPath(const std::string& path);

// The folder part of a path: "a/b" -> "a", "b" -> ".", "/b" -> "/", trailing separators ignored.
std::string ParentFolderOf(const std::string& path);

}  // namespace amwin
