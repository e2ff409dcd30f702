// Resolves the service account and switches the process to it.
#include "family/qel_system/CServiceAccount.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "family/qel_system/CTrustedFolder.h"
#include "platform/win/InstallRoot.h"

#if defined(__SANITIZE_ADDRESS__)
#define AM_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AM_LEAK_CHECKED 1
#endif
#endif

namespace {

// Deeper than any folder the service makes; what lies below is left alone (it shows when the service opens it).
constexpr int kMaxAdoptDepth = 32;

// Who gets an entry.
struct Owner {
  uid_t uid;
  gid_t gid;
};

// Gives `name` in the folder `parent` and, for a folder, what lies below it to `owner`. Every step goes through
// a descriptor of what was looked at, so a link swapped in meanwhile is never followed; and a file with a second
// name elsewhere (a hard link to a file of root's) is left alone.
void GiveAt(int parent, const char* name, const Owner& owner, int depth) {
  const int fd = openat(parent, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info {};
  const bool isFolder = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
  const bool single = isFolder || info.st_nlink == 1;
  if (single && (info.st_uid != owner.uid || info.st_gid != owner.gid)) {
    fchownat(fd, "", owner.uid, owner.gid, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW);  // a failure shows at use
  }
  if (isFolder && depth < kMaxAdoptDepth) {
    if (DIR* folder = fdopendir(openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))) {
      while (const dirent* entry = readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        GiveAt(dirfd(folder), entry->d_name, owner, depth + 1);
      }
      closedir(folder);
    }
  }
  close(fd);
}

void GiveBelow(const CTrustedFolder& root, const std::vector<std::string>& components, const Owner& owner) {
  if (components.empty()) return;
  const std::vector<std::string> above(components.begin(), components.end() - 1);
  const amwin::kobj::OwnedFd parent = root.OpenFolder(above);
  if (parent.Valid()) GiveAt(parent.Get(), components.back().c_str(), owner, 0);
}

std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// CAP_NET_BIND_SERVICE alone: effective, permitted, inheritable and ambient, so that this thread, the threads
// it starts and a listener retry or reload onto a low port still bind, as a start by systemd or run.sh can.
bool KeepOnlyBindCapability() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  data[0].effective = data[0].permitted = data[0].inheritable = 1u << CAP_NET_BIND_SERVICE;
  return syscall(SYS_capset, &header, data) == 0 &&
         prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_NET_BIND_SERVICE, 0, 0) == 0 &&
         prctl(PR_SET_KEEPCAPS, 0, 0, 0, 0) == 0;
}

}  // namespace

bool CServiceAccount::TakeOptions(std::vector<std::string>& args, std::string& user, std::string& group,
                                  std::string& error) {
  user = kDefaultUser;
  group = kDefaultGroup;
  bool userGiven = false;
  bool groupGiven = false;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string* target = nullptr;
    std::string option;
    for (const char* name : {"--user", "--group"}) {
      const std::string candidate = name;
      if (i > 0 && (arg == candidate || arg.rfind(candidate + "=", 0) == 0)) option = candidate;
    }
    if (option.empty()) {
      rest.push_back(arg);
      continue;
    }
    target = option == "--user" ? &user : &group;
    (option == "--user" ? userGiven : groupGiven) = true;
    if (arg.size() > option.size()) {
      *target = arg.substr(option.size() + 1);
    } else if (i + 1 < args.size()) {
      *target = args[++i];
    } else {
      target->clear();
    }
    if (target->empty()) {
      error = option + " needs a name";
      return false;
    }
  }
  if (userGiven && !groupGiven) group.clear();
  args = std::move(rest);
  return true;
}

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
  if (group.empty()) {
    m_nGid = entry.pw_gid;
    m_strGroup = std::to_string(m_nGid);
    return true;
  }
  struct group groupEntry {};
  struct group* foundGroup = nullptr;
  if (getgrnam_r(group.c_str(), &groupEntry, buffer.data(), buffer.size(), &foundGroup) != 0 ||
      foundGroup == nullptr) {
    error = "the service group \"" + group + "\" does not exist";
    return false;
  }
  m_nGid = groupEntry.gr_gid;
  m_strGroup = group;
  return true;
}

bool CServiceAccount::IsRoot() { return geteuid() == 0; }

void CServiceAccount::Adopt(const CTrustedFolder& root, const std::vector<std::string>& components) const {
  GiveBelow(root, components, Owner{m_nUid, m_nGid});
}

void CServiceAccount::Adopt(const std::string& path) const {
  const CTrustedFolder root(amwin::InstallRoot());
  std::vector<std::string> components;
  if (root.Below(path, components)) Adopt(root, components);
}

bool CServiceAccount::MakeAndAdopt(const CTrustedFolder& root, const std::vector<std::string>& components) const {
  if (!root.OpenFolder(components, true, 0750, m_nGid).Valid()) return false;
  Adopt(root, components);
  return true;
}

void CServiceAccount::AdmitGroup(const std::string& path) const {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  if (info.st_gid != m_nGid && info.st_uid != m_nUid && lchown(path.c_str(), static_cast<uid_t>(-1), m_nGid) != 0)
    return;
  if ((info.st_mode & S_IXGRP) == 0) chmod(path.c_str(), (info.st_mode & 07777) | S_IRGRP | S_IXGRP);
}

bool CServiceAccount::Switch(std::string& error) const {
  if (IsRootAccount()) {
    error = "the service user or group is root's";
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
  // This thread (the one that goes on to open listeners and start the workers) keeps its capabilities through
  // the change of user, then only the right to bind ports below 1024; every other thread loses them all.
  if (prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0) {
    error = ErrnoText("keeping the bind capability");
    return false;
  }
  if (setresuid(m_nUid, m_nUid, m_nUid) != 0) {
    error = ErrnoText("setresuid");
    return false;
  }
  if (!KeepOnlyBindCapability()) {
    error = ErrnoText("keeping the bind capability");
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
