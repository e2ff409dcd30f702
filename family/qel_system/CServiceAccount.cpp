// Resolves the service account and switches the process to it.
#include "family/qel_system/CServiceAccount.h"

#include <ftw.h>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define AM_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AM_LEAK_CHECKED 1
#endif
#endif

namespace {

// nftw has no argument for its callback: the owner being handed out, set only for the length of one walk.
thread_local uid_t t_nAdoptUid = 0;
thread_local gid_t t_nAdoptGid = 0;

int AdoptEntry(const char* path, const struct stat* info, int /*type*/, FTW* /*walk*/) {
  if (info->st_uid != t_nAdoptUid || info->st_gid != t_nAdoptGid) {
    if (lchown(path, t_nAdoptUid, t_nAdoptGid) != 0) return 0;  // shows when the service opens it
  }
  return 0;
}

std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

bool CServiceAccount::Resolve(const std::string& user, const std::string& group, std::string& error) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    error = "the service user \"" + user + "\" does not exist";
    return false;
  }
  m_nUid = entry.pw_uid;
  m_strUser = user;
  struct group groupEntry {};
  struct group* foundGroup = nullptr;
  if (getgrnam_r(group.c_str(), &groupEntry, buffer.data(), buffer.size(), &foundGroup) != 0 ||
      foundGroup == nullptr) {
    error = "the service group \"" + group + "\" does not exist";
    return false;
  }
  m_nGid = groupEntry.gr_gid;
  return true;
}

bool CServiceAccount::IsRoot() { return geteuid() == 0; }

void CServiceAccount::Adopt(const std::string& path) const {
  t_nAdoptUid = m_nUid;
  t_nAdoptGid = m_nGid;
  nftw(path.c_str(), AdoptEntry, 16, FTW_PHYS);
}

void CServiceAccount::AdmitGroup(const std::string& path) const {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  if (info.st_gid != m_nGid && info.st_uid != m_nUid && lchown(path.c_str(), static_cast<uid_t>(-1), m_nGid) != 0)
    return;
  if ((info.st_mode & S_IXGRP) == 0) chmod(path.c_str(), (info.st_mode & 07777) | S_IRGRP | S_IXGRP);
}

bool CServiceAccount::Switch(std::string& error) const {
  if (m_nUid == 0) {
    error = "the service user is root";
    return false;
  }
  // The group first: once the user is gone, so is the right to change it. glibc applies each call to every
  // thread of the process.
  if (setgroups(1, &m_nGid) != 0) {
    error = ErrnoText("setgroups");
    return false;
  }
  if (setresgid(m_nGid, m_nGid, m_nGid) != 0) {
    error = ErrnoText("setresgid");
    return false;
  }
  if (setresuid(m_nUid, m_nUid, m_nUid) != 0) {
    error = ErrnoText("setresuid");
    return false;
  }
  // Root must not be regained.
  if (setuid(0) == 0 || geteuid() != m_nUid || getegid() != m_nGid) {
    error = "the switch to the service user did not hold";
    return false;
  }
#if defined(AM_LEAK_CHECKED)
  // The change of user made the process undumpable, which keeps the leak checker from stopping its threads at
  // exit; test builds only.
  prctl(PR_SET_DUMPABLE, 1);
#endif
  return true;
}
