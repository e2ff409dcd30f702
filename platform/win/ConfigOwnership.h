// Gives the configuration of an installation (registry/, data/, certs/) to root, readable by the service's
// group: folders 0750, files 0640. Earlier versions left these folders to the service account; taken back,
// the account can no longer change what root reads. The walk goes through directory descriptors and follows
// no link at any component. Links another user made are removed; a file of another user is replaced by root's
// copy (a descriptor or second name the user kept leads to the old file); root's files with a second name,
// root's links and anything but folders and plain files are left alone. Skipped() names each of these.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace amwin {

class ConfigOwnership {
 public:
  static constexpr const char* kConfigFolders[] = {"registry", "data", "certs"};
  static constexpr mode_t kFolderMode = 0750;
  static constexpr mode_t kFileMode = 0640;

  explicit ConfigOwnership(gid_t group) : m_group(group) {}

  // Takes the installation root folder itself and the configuration folders below it, making those that are
  // missing. Run as root; false when the root cannot be opened (errno set).
  bool TakeBack(const std::string& root);

  // The group that reads the configuration: the installation root's when root owns the root folder and gave
  // it a group, else `fallback` by name; none when neither exists.
  static std::optional<gid_t> ServiceGroupOf(const std::string& root, const std::string& fallback);

  // Run as root, takes back the installation's configuration for the group ServiceGroupOf finds, and says
  // on stderr what it left alone. Does nothing for other users.
  static void TakeBackInstallation(const std::string& root, const std::string& fallbackGroup);

  // Entries changed (owner, group or mode) by TakeBack.
  int Changed() const { return m_changed; }
  // What was left alone, each with the reason.
  const std::vector<std::string>& Skipped() const { return m_skipped; }

 private:
  // Gives the open entry `fd` root, the group and `mode`.
  bool Take(int fd, mode_t mode, const std::string& shown);
  // Takes the folder `fd` (already taken) entry by entry.
  void TakeEntries(int fd, const std::string& shown, int depth);
  void TakeFolderAt(int parent, const char* name, const std::string& shown, int depth);
  void TakeFileAt(int parent, const char* name, const std::string& shown);
  void CopyInPlace(int parent, const char* name, int source, const std::string& shown);
  void RemoveLinkAt(int parent, const char* name, const std::string& shown);
  void Skip(const std::string& shown, const std::string& why);

  gid_t m_group;
  int m_changed = 0;
  std::vector<std::string> m_skipped;
};

}  // namespace amwin
