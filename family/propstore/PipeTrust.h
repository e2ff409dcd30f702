// Who may serve a pipe, as its clients see it: a client sends nothing until what stands at the pipe's name and
// the process that answers there belong to a user it trusts. Root and the client's own user are trusted for
// every pipe; a service's pipe may also be the service account's, the owner of the installation's run folder
// (root gives that folder to the account, and the installation root, where it stands, is root's).
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/win/OwnedFd.h"

namespace ampipe {

bool MayServe(std::wstring_view pipeName, uid_t uid);

// The socket named `file` in the folder open at `folderFd`, opened without following the name (O_PATH): a
// socket with no second name whose owner may serve the pipe. Invalid with the last error set otherwise: nothing
// there (ERROR_FILE_NOT_FOUND), a link or anything else (ERROR_ACCESS_DENIED).
amwin::kobj::OwnedFd OpenServedSocket(int folderFd, const std::string& file, std::wstring_view pipeName);

// Whether the process at the other end of the connected `fd` may serve the pipe (SO_PEERCRED); the last error
// is ERROR_ACCESS_DENIED when it may not.
bool PeerMayServe(int fd, std::wstring_view pipeName);

}  // namespace ampipe
