// Fresh installation roots for service tests.
#include "tests/harness/InstallRoot.h"

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace harness {

void EnsureServiceAccount() {
  if (geteuid() != 0 || getpwnam(kServiceAccount) != nullptr) return;
  const std::string command = std::string("useradd --system --user-group --no-create-home --home-dir /nonexistent "
                                          "--shell /usr/sbin/nologin ") + kServiceAccount + " >/dev/null 2>&1";
  // Another test may make it at the same moment: what counts is that it exists afterwards.
  if (std::system(command.c_str()) != 0 && getpwnam(kServiceAccount) == nullptr)
    throw std::runtime_error(std::string("cannot create the service user ") + kServiceAccount);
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
