// A folder root trusts (the installation root it opened itself) and the paths below it, walked one component at
// a time from its descriptor with no link followed at any step: what the service account put in place of a
// folder it owns (a link, a file) stops the walk instead of leading root elsewhere.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/win/OwnedFd.h"

class CTrustedFolder {
 public:
  // Opens `path` (absolute); Valid() is false when it cannot be opened as a folder.
  explicit CTrustedFolder(const std::string& path);
  bool Valid() const { return m_fd.Valid(); }
  int Fd() const { return m_fd.Get(); }

  // The components of `path` below this folder, empty and "." ones dropped (so trailing and repeated slashes
  // mean nothing). False for a path that does not lie strictly below it: elsewhere, the folder itself, a
  // relative path, or one with ".." anywhere (it would be resolved through whatever the folders are then).
  bool Below(const std::string& path, std::vector<std::string>& components) const;

  // The folder at `components` below this one, each step opened with O_NOFOLLOW | O_DIRECTORY: a link or a file
  // on the way gives -1 (errno ELOOP or ENOTDIR). With `make`, missing folders are made with `mode` and given
  // `group` (none for -1), so the service's group may pass them; the caller decides about the last one.
  amwin::kobj::OwnedFd OpenFolder(const std::vector<std::string>& components, bool make = false,
                                  mode_t mode = 0750, gid_t group = static_cast<gid_t>(-1)) const;

 private:
  static std::vector<std::string> Split(const std::string& path);

  std::vector<std::string> m_components;
  amwin::kobj::OwnedFd m_fd;
};
