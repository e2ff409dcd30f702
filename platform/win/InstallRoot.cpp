// The installation root; see InstallRoot.h.
#include "platform/win/InstallRoot.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace amwin {

std::string InstallRoot() {
  const char* root = std::getenv("AM_ROOT");
  if (root != nullptr && *root != '\0') return root;
  return "/opt/amgate";
}

std::string RootFolder(const std::string& name) {
  std::string path = InstallRoot() + "/" + name;
  std::error_code ec;  // a failure shows when the caller opens something there
  std::filesystem::create_directories(path, ec);
  return path;
}

}  // namespace amwin
