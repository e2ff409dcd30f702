// The account a service runs as once it has what only root may take (its listeners, its files): the
// installation's service user and group. Root chooses them (the command line, else amgate:amgate), never a file
// the account could write. Started by root, the service hands the folders it writes to that account and switches
// to it; started by any other user, it stays that user.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class CTrustedFolder;

class CServiceAccount {
 public:
  static constexpr const char* kDefaultUser = "amgate";
  static constexpr const char* kDefaultGroup = "amgate";

  // Takes "--user NAME", "--group NAME" (or "--user=NAME", "--group=NAME") out of `args` (the program name first,
  // kept). A user given without a group means that user's own group (group left empty). False (error says why)
  // for an option without its name.
  static bool TakeOptions(std::vector<std::string>& args, std::string& user, std::string& group, std::string& error);

  // The user and group by name (an empty group: the user's own); false (error says why) when either does not
  // exist.
  bool Resolve(const std::string& user, const std::string& group, std::string& error);
  // Whether the process runs as root, and so must switch.
  static bool IsRoot();
  // The resolved user or group is root's: switching to it would keep root's rights.
  bool IsRootAccount() const { return m_nUid == 0 || m_nGid == 0; }
  // Makes the account owner of the entry at `components` below `root` and, for a folder, of everything below
  // it. No link is followed at any component, and a file that also has a name elsewhere keeps its owner.
  // Failures are left to show when the service opens the file.
  void Adopt(const CTrustedFolder& root, const std::vector<std::string>& components) const;
  // Adopt for a full path, only when it lies below the installation root; anything else is left alone.
  void Adopt(const std::string& path) const;
  // Makes the folder at `components` below `root` (folders on the way root's, open to the group) and adopts it.
  // False when the walk meets a link or a file.
  bool MakeAndAdopt(const CTrustedFolder& root, const std::vector<std::string>& components) const;
  // Gives the group the right to enter `path` (a folder above those the service writes) without making the
  // account its owner.
  void AdmitGroup(const std::string& path) const;
  // Supplementary groups, group and user of every thread of the process become the account's; root's
  // capabilities go with the user, but for the right to bind ports below 1024 on the calling thread and the threads
  // it starts after. False (error says why) when any step fails, or for an account of root's:
  // the caller must not go on.
  bool Switch(std::string& error) const;

  uid_t GetUid() const { return m_nUid; }
  gid_t GetGid() const { return m_nGid; }
  const std::string& GetUserName() const { return m_strUser; }
  const std::string& GetGroupName() const { return m_strGroup; }

 private:
  uid_t m_nUid = 0;
  gid_t m_nGid = 0;
  std::string m_strUser;
  std::string m_strGroup;
};
