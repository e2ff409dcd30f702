// Where a named pipe lives on this platform: a Unix domain socket in the pipe folder below the
// installation's run folder, named as the system names the pipe. The Windows forms "\\.\pipe\Name" and
// "\\server\pipe\Name" are accepted and reduced to "Name"; '/', '\' and control characters in the name
// become '_', so a name can never leave the pipe folder.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <string>
#include <string_view>

#include "platform/win/OwnedFd.h"
#include "platform/win/WinTypes.h"

namespace ampipe {

// The folder that holds every pipe's socket: RootFolder("run") + "/pipe".
std::string PipeFolder();

// Creates the pipe folder when missing, with `mode`; an existing folder owned by this user is given
// `mode` too. False with the last error set when the folder cannot be made.
bool EnsurePipeFolder(unsigned mode);

// The socket's file name for a pipe name; empty (last error ERROR_INVALID_NAME or
// ERROR_FILENAME_EXCED_RANGE) when nothing usable is left of it.
std::string PipeFileName(std::wstring_view pipeName);

// The full path of the pipe's socket; empty when the name is not usable.
std::string PipeSocketPath(std::wstring_view pipeName);

// A socket address for a path. Paths longer than sun_path are reached through the folder's descriptor
// ("/proc/self/fd/N/name"), which `dirFd` keeps open for as long as the address is used.
struct SocketAddress {
  sockaddr_un addr{};
  socklen_t length = 0;
  amwin::kobj::OwnedFd dirFd;
};
bool MakeSocketAddress(const std::string& path, SocketAddress& out);

}  // namespace ampipe
