// Taking an installation back; see CConfigTakeBack.h.
#include "family/certstore/CConfigTakeBack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "family/certstore/ServedKey.h"
#include "family/certstore/StoreJournal.h"
#include "family/certstore/StoreValues.h"
#include "family/qel_system/CServiceAccount.h"
#include "family/qelregistry/ConfigConnection.h"
#include "family/qelregistry/PathValues.h"
#include "platform/com/ServerModuleTable.h"
#include "platform/win/ConfigOwnership.h"
#include "platform/win/FoldersAbove.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/OwnedFd.h"

namespace {

// Whether the file `folder`/`name`, and every folder from the installation root down to it, was root's and nobody
// else's to change, seen through descriptors before the walk changes any owner.
bool WasRoots(const std::string& root, const char* folder, const char* name) {
  const auto roots = [](int fd, const char* entry, bool isFolder) {
    struct stat info {};
    if (::fstatat(fd, entry, &info, AT_SYMLINK_NOFOLLOW | AT_EMPTY_PATH) != 0) return false;
    return info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
           (isFolder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode) && info.st_nlink == 1);
  };
  amwin::kobj::OwnedFd top(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!top.Valid() || !roots(top.Get(), "", true)) return false;
  amwin::kobj::OwnedFd below(::openat(top.Get(), folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  return below.Valid() && roots(below.Get(), "", true) && roots(below.Get(), name, false);
}

// Whether root may rely on `path` as written: absolute, free of /proc and of every link (judged once, a link
// may lead elsewhere later), and only root may change it.
bool PlainRootsPath(const std::string& path, std::string& checked) {
  std::string written = path;
  while (written.size() > 1 && written.back() == '/') written.pop_back();
  if (written.empty() || written[0] != '/' || written == "/proc" || written.compare(0, 6, "/proc/") == 0) return false;
  return amcom::ServerModuleTable::OnlyRootMayChange(path, checked) && checked == written;
}

// The account wrote the registry: a program, module or folder value is kept only when it lies outside the
// installation root (where the account had, or has, folders of its own, and the configuration that was its) and
// only root may change it. Judged by where the value leads, not by who owns it now: the walk made the account's
// files root's.
void ResetUntrustedValues(const std::string& root, std::vector<std::string>& said) {
  std::vector<std::string> reset;
  char* resolved = ::realpath(root.c_str(), nullptr);
  const std::string top = resolved != nullptr ? resolved : root;
  std::free(resolved);
  const auto within = [](const std::string& path, const std::string& folder) {
    return path == folder || path.compare(0, folder.size() + 1, folder + "/") == 0;
  };
  qelreg::PathValues::Reset(
      [&](const std::string& path) {
        std::string checked;
        if (within(path, root) || within(path, top)) return false;
        return PlainRootsPath(path, checked) && !within(checked, top);
      },
      reset);
  for (const std::string& value : reset) said.push_back(value + ": written by another user; its default applies");
}

// The installer's record of changes deferred to the next start (hotfix_setup's data/hotfix_pending) names paths
// root moves, copies and removes at boot: one another user wrote is dropped, none of its changes made.
void DropOthersPendingChanges(const std::string& root, const std::vector<std::string>& copied,
                              std::vector<std::string>& said) {
  const std::string pending = root + "/data/hotfix_pending";
  if (std::find(copied.begin(), copied.end(), pending) == copied.end()) return;
  if (::unlink(pending.c_str()) == 0 || errno == ENOENT) {
    said.push_back(pending + ": written by another user: removed, none of its changes made");
  } else {
    said.push_back(pending + ": written by another user, not removed: " + std::strerror(errno));
  }
}

// The account wrote the store: no folder, name, data source or certificate id it chose leads root anywhere.
void ResetStoreValues(std::vector<std::string>& said) {
  std::vector<std::string> reset;
  std::string error;
  const bool done = certstore::StoreValues::Reset(GetConfigConnectionString(), reset, error);
  for (const std::string& value : reset) said.push_back("the store's " + value + ": written by another user");
  if (!done) said.push_back("the store's values: not reset: " + error);
}

}  // namespace

bool CConfigTakeBack::Run(const std::string& root, gid_t group, std::vector<std::string>& said) {
  if (root.empty() || root[0] != '/') {
    said.push_back("the installation root \"" + root + "\" is not an absolute path: nothing taken back");
    return false;
  }
  if (!amwin::OnlyRootMayChangeAbove(root)) {
    said.push_back(root + ": a folder above it is not root's alone, or a link there is another user's, who "
                   "could lead the walk into any folder: nothing taken back");
    return false;
  }
  // Decided before the walk: afterwards the account's files are root's and look trusted.
  const bool registryWasRoots = WasRoots(root, "registry", "registry.reg");
  // A missing store is seeded by root; opening it here would make an empty one.
  struct stat store {};
  const bool storeWasOthers = ::lstat((root + "/data/ORDAConfig.sqlite").c_str(), &store) == 0 &&
                              !WasRoots(root, "data", "ORDAConfig.sqlite");
  amwin::ConfigOwnership ownership(group);
  if (!ownership.TakeBack(root)) {
    said.push_back(root + ": " + std::strerror(errno) + ": nothing taken back");
    return false;
  }
  said.insert(said.end(), ownership.Skipped().begin(), ownership.Skipped().end());
  if (ownership.Failed()) {
    said.push_back(root + ": something of another user could be neither taken nor removed: not taken back");
    return false;
  }
  // Before root reads the store below, and so that the service's group can read it without writing beside it.
  certstore::StoresToRollbackJournal(root, said);
  const std::vector<std::string>& copied = ownership.Copied();
  DropOthersPendingChanges(root, copied, said);
  const bool registryRoots =
      registryWasRoots && std::find(copied.begin(), copied.end(), root + "/registry/registry.reg") == copied.end();
  if (!registryRoots) {
    ResetUntrustedValues(root, said);
  }
  if (storeWasOthers) ResetStoreValues(said);
  // Read from root's configuration now: the one key the service's group reads.
  const std::string served = certstore::ServedKeyPath();
  // No key yet (a fresh root): nothing to keep from the group or give to it.
  struct stat key {};
  if (served.empty() || (::lstat(served.c_str(), &key) != 0 && errno == ENOENT)) return true;
  // Named by what the account wrote: the key is given to the group only if it was the account's (it read it
  // before); a key root kept to itself stays so, whatever name the account gave it.
  if ((!registryRoots || storeWasOthers) && std::none_of(copied.begin(), copied.end(), certstore::IsServedKey)) {
    said.push_back(served + ": named as the served key by another user's configuration and root's alone: kept so");
    return true;
  }
  if (!ownership.GiveToGroup(root, served) && errno != ENOENT) {
    said.push_back(served + ": the served key, not given to the service's group: " + std::strerror(errno));
  }
  return true;
}

bool CConfigTakeBack::AtServiceStart(int argc, char** argv) {
  if (!CServiceAccount::IsRoot()) return true;
  std::vector<std::string> args(argv, argv + argc);
  std::string user, groupName, error;
  CServiceAccount account;
  // Wrong options and unknown accounts are reported by the start itself.
  if (!CServiceAccount::TakeOptions(args, user, groupName, error) || !account.Resolve(user, groupName, error)) return true;
  // Only for a run of the service (in the foreground, or -debug): -help and the like read nothing.
  const bool option = args.size() >= 2 && !args[1].empty() && args[1][0] == '-';
  if (option && args[1] != "-debug" && args[1] != "--debug" && args[1] != "-d") return true;
  if (account.IsRootAccount()) return true;
  std::vector<std::string> said;
  const bool taken = CConfigTakeBack::Run(amwin::InstallRoot(), account.GetGid(), said);
  for (const std::string& line : said) std::fprintf(stderr, "taking the configuration back: %s\n", line.c_str());
  return taken;
}
