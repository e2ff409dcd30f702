// Whether only root may change the folders on the way to a path root names.
#pragma once

#include <string>

namespace amwin {

// Whether every folder above the absolute `path` (not `path` itself) is root's and nobody else's to change, or
// sticky and root's (in /tmp only root renames root's entries). A link on the way must be root's, and the
// folders on the way to where it leads must pass too. Where another user may change a folder above, that user
// chooses which folder `path` reaches.
bool OnlyRootMayChangeAbove(const std::string& path);

}  // namespace amwin
