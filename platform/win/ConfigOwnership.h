// Gives the configuration of an installation (registry/, data/, certs/) to root, readable by the service's
// group: folders 0750, files at most 0640. Earlier versions left these folders to the service account; taken
// back, the account can no longer change what root reads. The walk goes through directory descriptors and
// follows no link at any component. Links and anything but folders and plain files that another user made are
// removed, at a configuration folder's own name too (a folder is made anew); a file of another user is replaced by
// root's copy (a descriptor or second name the user kept leads to the old file), holes kept and within a bound of
// the data copied, or removed when it cannot be copied. Root's own files only ever lose bits and give the account
// no access it did not have, and every key is root's alone (0600) until GiveToGroup names the one the service
// serves. Root's files with a second name and
// root's links are left alone. Root's own entries of the installation root (its pipes' and locks' folders, the
// link to the texts) keep nothing another user made: such an entry is removed, to be made anew, and a pipe
// folder that was another user's is emptied. The programs folder root runs from (bin/) is kept only while it and
// everything in it is root's alone; else it is set aside whole, unopened, in a new folder of root's alone beside it.
// Skipped() names each of these.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace amwin {

// The entry `name` of the folder `parent` opened with `flags`: a link there is not followed (ELOOP); an
// interrupted open is made again.
int OpenEntryAt(int parent, const char* name, int flags, mode_t mode = 0);

class ConfigOwnership {
 public:
  static constexpr const char* kConfigFolders[] = {"registry", "data", "certs"};
  static constexpr mode_t kFolderMode = 0750;
  static constexpr mode_t kFileMode = 0640;
  static constexpr mode_t kKeyMode = 0600;
  // Root's folders beside the configuration, and the group each keeps: the pipes root serves, the locks it holds.
  struct RootsFolder {
    const char* name;
    bool serviceGroup;
  };
  static constexpr RootsFolder kRootsFolders[] = {{"pipe", false}, {"lock", true}};
  // The link to the texts root's programs load: root's alone, or made anew.
  static constexpr const char* kResourcesLink = "resources";
  // The programs root's units and the installer's boot run start as root.
  static constexpr const char* kProgramsFolder = "bin";
  // More data than any configuration holds: what the account left beyond it is not copied by root.
  static constexpr off_t kCopyBudget = off_t{256} << 20;

  explicit ConfigOwnership(gid_t group, off_t copyBudget = kCopyBudget) : m_group(group), m_budget(copyBudget) {}

  // Takes the installation root folder itself and the configuration folders below it, making those that are
  // missing. Run as root; false when the root cannot be opened (errno set).
  bool TakeBack(const std::string& root);

  // Whether `path` (resolved) lies in one of the configuration folders of `root`: they hold configuration,
  // which the service account may once have written, and never code.
  static bool InConfigFolders(const std::string& root, const std::string& path);

  // Lets the service's group read the key (or other file) at `path`, a root's plain file with one name inside
  // a configuration folder of `root`; no link is followed on the way. False (errno set) for anything else, and
  // for a file of root's that TakeBack found in a folder another user could change (EPERM): whatever its name
  // now, the account may have given it that name.

  bool GiveToGroup(const std::string& root, const std::string& path);

  // Entries changed (owner, group or mode) by TakeBack.
  int Changed() const { return m_changed; }
  // What was left alone or removed, each with the reason.
  const std::vector<std::string>& Skipped() const { return m_skipped; }
  // The files that were another user's and are root's copies now, as shown in Skipped().
  const std::vector<std::string>& Copied() const { return m_copied; }
  // Whether something of another user could be neither taken nor removed (it is in Skipped()): the
  // configuration is not root's, and nothing of it may be read as root.
  bool Failed() const { return m_failed; }

 private:
  // Root's own entries of the installation root `top`.
  void TakeRootsEntries(int top, const std::string& root);
  void TakeRootsFolder(int top, const RootsFolder& folder, const std::string& shown);
  void SetAsideProgramsFolder(int top, const std::string& root);
  // Removes `name` of `parent` whatever it is, a folder with what is in it.
  void RemoveTreeAt(int parent, const char* name, const std::string& shown, const std::string& why, int depth = 0);
  // Gives the open entry `fd` root, the group and `mode`.
  bool Take(int fd, mode_t mode, const std::string& shown);
  // Takes the folder `fd` (already taken) entry by entry.
  // `othersAbove`: a folder above was one another user could change, so it could have named what is below.
  void TakeEntries(int fd, const std::string& shown, int depth, bool othersAbove);
  void TakeFolderAt(int parent, const char* name, const std::string& shown, int depth, bool othersAbove);
  void TakeFileAt(int parent, const char* name, const std::string& shown, uid_t owner, bool othersAbove);
  void CopyInPlace(int parent, const char* name, int source, const std::string& shown);
  // Bytes of `source`'s first `size` that are data, not holes.
  static off_t DataBytes(int source, off_t size);
  // Copies the data of `source`'s first `size` bytes into `copy`, leaving its holes, within the budget; false
  // (with `why`) when it fails.
  bool CopyData(int source, int copy, off_t size, std::string& why);
  void RemoveAt(int parent, const char* name, const std::string& shown, const std::string& why);
  // Removes the file of another user that root could not take.
  void Drop(int parent, const char* name, const std::string& shown, const std::string& why);
  void RemoveLinkAt(int parent, const char* name, const std::string& shown);
  void Skip(const std::string& shown, const std::string& why);
  void Fail(const std::string& shown, const std::string& why);

  gid_t m_group;
  off_t m_budget;
  int m_changed = 0;
  int m_temporaries = 0;  // names of copies under way
  bool m_failed = false;
  std::vector<std::string> m_skipped;
  std::vector<std::string> m_copied;
  // Root's files found where another user could rename them: never given to the group.
  std::vector<std::pair<dev_t, ino_t>> m_renamable;
};

}  // namespace amwin
