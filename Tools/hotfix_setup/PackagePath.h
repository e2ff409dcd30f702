// Paths of the installer: the program's own folder and package paths, in which '\' and '/' both separate.
#pragma once

#include <string>

namespace hotfix {

// The folder of /proc/self/exe, ending with '/'; empty when it cannot be read.
std::wstring ProgramFolder();
// A package path as a disk path: every '\' becomes '/'.
std::wstring DiskPath(const std::wstring& packagePath);
// The disk path as the C library takes it.
std::string NativePath(const std::wstring& packagePath);
// root + '/' + relative.
std::wstring JoinPath(const std::wstring& root, const std::wstring& relative);
// A package entry under a root, as a disk path.
std::wstring DiskJoin(const std::wstring& root, const std::wstring& entry);
// A package entry names something strictly below its root: no ".." step, and not the root itself.
bool StaysBelow(const std::wstring& entry);

}  // namespace hotfix
