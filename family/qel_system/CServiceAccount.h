// The account a service runs as once it has what only root may take (its listeners, its files): the
// installation's service user and group. Started by root, the service hands the folders it writes to that
// account and switches to it; started by any other user, it stays that user.
#pragma once

#include <sys/types.h>

#include <string>

class CServiceAccount {
 public:
  // The user and group by name; false (error says why) when either does not exist.
  bool Resolve(const std::string& user, const std::string& group, std::string& error);
  // Whether the process runs as root, and so must switch.
  static bool IsRoot();
  // Makes the account owner of `path` and, for a folder, of everything below it. Links are not followed, and a
  // file that also has a name elsewhere keeps its owner. Failures are left to show when the service opens the
  // file.
  void Adopt(const std::string& path) const;
  // Gives the group the right to enter `path` (a folder above those the service writes) without making the
  // account its owner.
  void AdmitGroup(const std::string& path) const;
  // Supplementary groups, group and user of every thread of the process become the account's; root's
  // capabilities go with the user. False (error says why) when any step fails: the caller must not go on.
  // An account that is root itself (an administrator's explicit choice) is refused here: see IsRootAccount.
  bool Switch(std::string& error) const;

  // The resolved user is root: the administrator chose to keep the service root, and there is nothing to switch.
  bool IsRootAccount() const { return m_nUid == 0; }
  uid_t GetUid() const { return m_nUid; }
  gid_t GetGid() const { return m_nGid; }
  const std::string& GetUserName() const { return m_strUser; }

 private:
  uid_t m_nUid = 0;
  gid_t m_nGid = 0;
  std::string m_strUser;
};
