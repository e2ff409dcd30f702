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

// Run as root (an administrator's tool), gives the new file `fd` at `path` the owner and group of its folder:
// in the account's folders the account's, in the configuration's (root's, of the service's group) root's and
// that group's, so the service keeps reading what the tool writes there. Nothing otherwise.
void GiveToFolderOwner(int fd, const std::string& path);

// Takes from `path`'s mode every bit outside `allowed` (links, symbolic or hard, are left alone); true when it
// changed it.
bool TightenMode(const std::string& path, mode_t allowed);

}  // namespace amwin
