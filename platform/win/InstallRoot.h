// The installation root that every path of the system hangs off: $AM_ROOT, else /opt/amgate.
// Read on every call so that tests can point a process at a folder of their own.
#pragma once

#include <sys/types.h>

#include <string>

namespace amwin {

std::string InstallRoot();

// What the service's files and folders under the root allow, whatever the umask: the service account reads
// and writes, its group (the gateway's other services) reads, other users nothing. They may hold mail, keys
// and passwords.
constexpr mode_t kPrivateFileMode = 0640;
constexpr mode_t kPrivateFolderMode = 0750;

// A folder below the root ("log", "run", "registry", "resources", "queue", "data"), created when missing
// (kPrivateFolderMode). Returns the path even when it could not be created; the caller's own open then fails
// with the reason.
std::string RootFolder(const std::string& name);

// open(2) of `path` with `flags` (O_CREAT implied); a file this call creates gets exactly kPrivateFileMode.
// -1 with errno on failure. Run as root it opens only as OpenUnfollowed does.
int OpenPrivateFile(const std::string& path, int flags);

// open(2) of a plain file in a folder that a less trusted account may own (the service account's, entered by
// root before the switch). What that account could have put in place of the file is refused, never followed
// or waited on: a FIFO or anything but a plain file (EPERM, or ENXIO for a FIFO opened to write), and, run as
// root, a symbolic link (ELOOP) and a plain file with a second name elsewhere, such as a hard link to a file
// only root may change (EMLINK). O_TRUNC truncates only once the file passed. The descriptor is blocking
// unless `flags` asks otherwise.
int OpenUnfollowed(const std::string& path, int flags, mode_t mode = 0);

// Whether `error` is one of OpenUnfollowed's refusals of what stands at the path.
bool IsRefusedEntry(int error);

// Run as root, settles who may use the new file `fd` just made at `path`; it stays root's wherever it is. In a
// folder that only root may change, below folders that only root may change (or sticky ones), it takes the
// folder's group: the configuration's folders let the service's group read what root writes there. Anywhere
// else it is root:root and loses every bit of the group and others, so the folder's owner cannot read it;
// `allowed` (when given) receives the permission bits the file may still be given (07777 or 0700). Not run
// as root, nothing changes. False with errno when the owner or mode could not be set.
bool SetNewFileOwner(int fd, const std::string& path, mode_t* allowed = nullptr);

// open(2), as OpenUnfollowed opens, of a file root writes for itself at `path` (a report, a log, a tool's
// output), wherever it is. Run as root: a new file is settled by SetNewFileOwner; a file found there must be
// root's, or it is refused (EACCES) and left as it was, and outside root's own folders it loses every bit of
// the group and others before anything is written. O_TRUNC truncates only once the file passed.
int OpenRootsFile(const std::string& path, int flags, mode_t mode);

// Takes from `path`'s mode every bit outside `allowed` (links, symbolic or hard, are left alone); true when it
// changed it.
bool TightenMode(const std::string& path, mode_t allowed);

}  // namespace amwin
