// Where a named pipe lives on this platform: a Unix domain socket named as the system names the pipe, in one
// of two folders. The administration server's pipes ("AdminServer-<port>") are root's: they live in "pipe"
// beside "lock" in the installation root, where only root can make names, so the service account can neither
// take such a name first nor put a link there. Every other pipe is a service's and lives in the service
// account's "run/pipe". The Windows forms "\\.\pipe\Name" and "\\server\pipe\Name" are accepted and
// reduced to "Name"; '/', '\' and control characters in the name become '_', so a name can never leave its
// folder. Folders are opened one component at a time with no link followed.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <string>
#include <string_view>

#include "platform/win/OwnedFd.h"
#include "platform/win/WinTypes.h"

namespace ampipe {

// The administration server's pipes: this prefix and its port.
inline constexpr const wchar_t* kAdminServerPipePrefix = L"AdminServer-";

// Whose pipe a name is: root's (the administration server's) or a service's.
enum class PipeOwner { kService, kRoot };
PipeOwner OwnerOf(std::wstring_view pipeName);

// The folder of the services' pipes: RootFolder("run") + "/pipe".
std::string PipeFolder();
// The folder of root's pipes: InstallRoot() + "/pipe".
std::string RootPipeFolder();
// The folder a pipe of that name lives in.
std::string PipeFolderOf(std::wstring_view pipeName);

// The folder of the pipe, reached from the installation root with no link followed at any component (an
// O_PATH descriptor). With `make` (a server), missing folders are made, the last one with `mode`, and a last
// folder owned by this user is given `mode`; root's folder must then be this user's alone. Invalid with the
// last error set otherwise: missing (ERROR_PATH_NOT_FOUND), a link or file on the way (ERROR_ACCESS_DENIED).
amwin::kobj::OwnedFd OpenPipeFolder(std::wstring_view pipeName, bool make, unsigned mode = 0750);

// The socket's file name for a pipe name; empty (last error ERROR_INVALID_NAME or
// ERROR_FILENAME_EXCED_RANGE) when nothing usable is left of it.
std::string PipeFileName(std::wstring_view pipeName);

// The full path of the pipe's socket; empty when the name is not usable.
std::string PipeSocketPath(std::wstring_view pipeName);

// "/proc/self/fd/N": the file open at `fd`, for calls that take no descriptor (chmod of an O_PATH one).
std::string ProcPath(int fd);

// A socket address for a path. Paths longer than sun_path are reached through the folder's descriptor
// ("/proc/self/fd/N/name"), which `dirFd` keeps open for as long as the address is used.
struct SocketAddress {
  sockaddr_un addr{};
  socklen_t length = 0;
  amwin::kobj::OwnedFd dirFd;
};
bool MakeSocketAddress(const std::string& path, SocketAddress& out);
// The address of `file` in the folder open at `folderFd` ("/proc/self/fd/N/file"), or of the socket open at
// `folderFd` itself when `file` is empty: the path is never resolved again, so nothing put in place of a
// folder or the name in between is followed. The caller keeps the descriptor open while it uses the address.
bool MakeSocketAddressAt(int folderFd, const std::string& file, SocketAddress& out);

}  // namespace ampipe
