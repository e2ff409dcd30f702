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
// -1 with errno on failure.
int OpenPrivateFile(const std::string& path, int flags);

// Run as root (an administrator's tool), gives the new file `fd` at `path` the owner and group of its folder:
// a service that switched to its account keeps reading what the tool writes there. Nothing otherwise.
void GiveToFolderOwner(int fd, const std::string& path);

// Takes from `path`'s mode every bit outside `allowed` (links are left alone); true when it changed it.
bool TightenMode(const std::string& path, mode_t allowed);

}  // namespace amwin
