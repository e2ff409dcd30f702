// Checking the folders above a path root names; see FoldersAbove.h.
#include "platform/win/FoldersAbove.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

namespace amwin {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel follows at most

bool RootsFolder(const struct stat& info) {
  const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return S_ISDIR(info.st_mode) && info.st_uid == 0 && (!othersWrite || (info.st_mode & S_ISVTX) != 0);
}

bool Above(const std::string& path, int links) {
  if (path.empty() || path[0] != '/' || links > kMaxLinks) return false;
  std::string walked;
  for (size_t start = 1; start < path.size();) {
    const size_t end = path.find('/', start);
    if (end == std::string::npos) break;  // the last component is the path itself
    if (end > start) {
      walked += "/" + path.substr(start, end - start);
      struct stat info {};
      if (::lstat(walked.c_str(), &info) != 0) return false;
      if (S_ISLNK(info.st_mode)) {
        char target[PATH_MAX];
        if (info.st_uid != 0 || ::realpath(walked.c_str(), target) == nullptr) return false;
        // The target itself is a folder on the way.
        if (!Above(std::string(target) + "/.", links + 1)) return false;
      } else if (!RootsFolder(info)) {
        return false;
      }
    }
    start = end + 1;
  }
  struct stat top {};
  return ::lstat("/", &top) == 0 && RootsFolder(top);
}

}  // namespace

bool OnlyRootMayChangeAbove(const std::string& path) { return Above(path, 0); }

}  // namespace amwin
