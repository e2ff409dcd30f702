// The installation root that every path of the system hangs off: $AM_ROOT, else /opt/amgate.
// Read on every call so that tests can point a process at a folder of their own.
#pragma once

#include <string>

namespace amwin {

std::string InstallRoot();

// A folder below the root ("log", "run", "registry", "resources", "queue", "data"), created when missing.
// Returns the path even when it could not be created; the caller's own open then fails with the reason.
std::string RootFolder(const std::string& name);

}  // namespace amwin
