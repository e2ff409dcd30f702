// Fresh installation roots for service tests.
#include "tests/harness/InstallRoot.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace harness {

void EnsureServiceAccount() {
  if (geteuid() != 0 || getpwnam(kServiceAccount) != nullptr) return;
  throw std::runtime_error(std::string("the service account ") + kServiceAccount +
                           " is missing: run scripts/service-account.sh as root (test.sh does)");
}

std::filesystem::path PrepareInstallRoot(const std::filesystem::path& resources) {
  const char* root = std::getenv("AM_ROOT");
  if (root == nullptr || *root == '\0') throw std::runtime_error("AM_ROOT is not set");
  const std::filesystem::path path(root);
  EnsureServiceAccount();
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path / "queue" / "received");
  // The registry file's folder is made only when a process first uses the registry.
  std::filesystem::create_directories(path / "registry");
  std::filesystem::create_symlink(resources, path / "resources");
  return path;
}

}  // namespace harness
