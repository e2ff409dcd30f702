// Taking an installation back; see CConfigTakeBack.h.
#include "family/certstore/CConfigTakeBack.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "family/certstore/ServedKey.h"
#include "family/certstore/StoreJournal.h"
#include "family/qel_system/CServiceAccount.h"
#include "family/qelregistry/PathValues.h"
#include "platform/com/ServerModuleTable.h"
#include "platform/win/ConfigOwnership.h"
#include "platform/win/InstallRoot.h"

namespace {

void ResetUntrustedValues(std::vector<std::string>& said) {
  std::vector<std::string> reset;
  qelreg::PathValues::Reset(
      [](const std::string& path) {
        std::string checked;
        return amcom::ServerModuleTable::OnlyRootMayChange(path, checked);
      },
      reset);
  for (const std::string& value : reset) said.push_back(value + ": written by another user; its default applies");
}

}  // namespace

bool CConfigTakeBack::Run(const std::string& root, gid_t group, std::vector<std::string>& said) {
  if (root.empty() || root[0] != '/') {
    said.push_back("the installation root \"" + root + "\" is not an absolute path: nothing taken back");
    return false;
  }
  amwin::ConfigOwnership ownership(group);
  if (!ownership.TakeBack(root)) {
    said.push_back(root + ": " + std::strerror(errno) + ": nothing taken back");
    return false;
  }
  said.insert(said.end(), ownership.Skipped().begin(), ownership.Skipped().end());
  // Before root reads the store below, and so that the service's group can read it without writing beside it.
  certstore::StoresToRollbackJournal(root, said);
  const std::vector<std::string>& copied = ownership.Copied();
  if (std::find(copied.begin(), copied.end(), root + "/registry/registry.reg") != copied.end()) {
    ResetUntrustedValues(said);
  }
  // Read from root's configuration now: the one key the service's group reads.
  const std::string served = certstore::ServedKeyPath();
  if (!served.empty() && !ownership.GiveToGroup(root, served) && errno != ENOENT) {
    said.push_back(served + ": the served key, not given to the service's group: " + std::strerror(errno));
  }
  return true;
}

void CConfigTakeBack::AtServiceStart(int argc, char** argv) {
  if (!CServiceAccount::IsRoot()) return;
  std::vector<std::string> args(argv, argv + argc);
  std::string user, groupName, error;
  CServiceAccount account;
  // Wrong options and unknown accounts are reported by the start itself.
  if (!CServiceAccount::TakeOptions(args, user, groupName, error) || !account.Resolve(user, groupName, error)) return;
  // Only for a run of the service (in the foreground, or -debug): -help and the like read nothing.
  const bool option = args.size() >= 2 && !args[1].empty() && args[1][0] == '-';
  if (option && args[1] != "-debug" && args[1] != "--debug" && args[1] != "-d") return;
  if (account.IsRootAccount()) return;
  std::vector<std::string> said;
  CConfigTakeBack::Run(amwin::InstallRoot(), account.GetGid(), said);
  for (const std::string& line : said) std::fprintf(stderr, "taking the configuration back: %s\n", line.c_str());
}
