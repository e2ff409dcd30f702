// Fresh installation roots for service tests.
#include "tests/harness/InstallRoot.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace harness {

void EnsureServiceAccount() {
  // Only checked as root: a non-root run returns at once, as does root when the account exists.
  if (geteuid() != 0 || getpwnam(kServiceAccount) != nullptr) return;
  throw std::runtime_error(std::string("the service account ") + kServiceAccount +
                           " is missing: run scripts/service-account.sh as root (test.sh does)");
}

std::filesystem::path PrepareInstallRoot(const std::filesystem::path& resources) {
  const char* root = std::getenv("AM_ROOT");
  if (root == nullptr || *root == '\0') throw std::runtime_error("AM_ROOT is not set");
  const std::filesystem::path path(root);
  EnsureServiceAccount();
  // Everything under AM_ROOT is erased first, so each test starts from an empty root and
  // create_symlink finds no link left there.
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path / "queue" / "received");
  // The registry file's folder is made only when a process first uses the registry.
  std::filesystem::create_directories(path / "registry");
  std::filesystem::create_symlink(resources, path / "resources");
  return path;
}

void GiveConfigurationToService() {
  const char* root = std::getenv("AM_ROOT");
  const group* service = getgrnam(kServiceAccount);
  // Without root, AM_ROOT or a group named after the service account, nothing changes.
  if (geteuid() != 0 || root == nullptr || service == nullptr) return;
  for (const char* name : {"registry", "data", "certs"}) {
    const std::filesystem::path folder = std::filesystem::path(root) / name;
    std::error_code error;
    // symlink_status with an error_code skips, without throwing, a folder that is missing or is
    // itself a symlink.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, error))) continue;
    // Owner becomes root and group the service group; lchown changes a link itself, not its
    // target, and the recursive iterator does not descend into linked folders.
    if (lchown(folder.c_str(), 0, service->gr_gid) != 0) throw std::runtime_error("cannot give " + folder.string());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (lchown(entry.path().c_str(), 0, service->gr_gid) != 0) {
        throw std::runtime_error("cannot give " + entry.path().string() + " to the service group");
      }
    }
  }
}

}  // namespace harness
