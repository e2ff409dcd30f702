// Copies and deletes of single entries as the installer needs them: a copy keeps mode, owner and times and
// copies a symbolic link as a link; a delete never follows a link. Results are Windows error numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class HotfixLog;

namespace hotfix {

// Deletes path and everything below it without following links, logging as the runs do when log is
// given. Refuses "" and "/" (nothing deleted, false). True when path no longer exists afterwards.
bool DeleteTree(const std::string& path, HotfixLog* log);

// Copies a file or a link over target (replacing it); 0 or the error.
uint32_t CopyEntry(const std::string& source, const std::string& target);
// Gives target the mode, owner and times of source (owner only where allowed).
void CopyFolderMetadata(const std::string& source, const std::string& target);
// Entry names of a folder but "." and ".."; empty when it cannot be listed.
std::vector<std::string> ListFolder(const std::string& path);
bool IsLink(const std::string& path);
bool IsRealFolder(const std::string& path);  // a folder, not a link to one
bool Exists(const std::string& path);       // anything, a dangling link included

}  // namespace hotfix
