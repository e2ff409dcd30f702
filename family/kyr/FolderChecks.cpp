// Folder checks over the mount table; see FolderChecks.h.
#include "family/kyr/FolderChecks.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "family/kyr/MountTable.h"
#include "family/kyr/PathValidation.h"
#include "family/kyr/amSubFolderUtils.h"
#include "platform/win/WinFile.h"

namespace fs = std::filesystem;

namespace {

bool IsAbsolute(LPCWSTR path) {
  if (path == nullptr || *path == L'\0') return false;
  // Only paths whose native form starts with '/' count; a relative path makes every check below
  // fail.
  return amwin::NativePath(path)[0] == '/';
}

// The real path of the deepest folder of `path` that exists (symlinks resolved); empty for none.
std::string NearestExisting(LPCWSTR path) {
  if (!IsAbsolute(path)) return {};
  fs::path p = amwin::NativePath(path);
  std::error_code error;
  // Walks up one parent at a time until something exists, then resolves it with canonical. For
  // "/data/new/q" with only "/data" present, it returns the real path of "/data". Reaching the
  // root without a hit gives empty.
  for (;;) {
    if (fs::exists(p, error)) {
      const fs::path real = fs::canonical(p, error);
      return error ? std::string() : real.string();
    }
    if (!p.has_relative_path()) return {};
    p = p.parent_path();
  }
}

bool FindMount(LPCWSTR path, MountEntry& entry) {
  const std::string real = NearestExisting(path);
  // An empty real path (nothing exists, or canonical failed) means no mount is found, so callers
  // get false.
  return !real.empty() && MountTable::Current().Find(real, entry);
}

bool ReadsOne(const fs::path& file) {
  std::ifstream in(file);
  int value = 0;
  // True only when the first number read is 1; a missing or unreadable file gives false.
  return static_cast<bool>(in >> value) && value == 1;
}

}  // namespace

// A partition has no "removable" of its own: its disk, one folder up in sysfs, has.
bool IsRemovableBlockDevice(unsigned int major, unsigned int minor, const std::string& sysRoot) {
  if (major == 0) return false;  // no block device behind it
  std::error_code error;
  // The sysfs link named major:minor, such as "8:1" under sysRoot/dev/block, resolves to the
  // device's own folder.
  const fs::path device =
      fs::canonical(sysRoot + "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor), error);
  if (error) return false;
  if (fs::exists(device / "removable", error)) return ReadsOne(device / "removable");
  // A partition's folder holds a "partition" file and sits inside its disk's folder, whose
  // "removable" is read instead.
  return fs::exists(device / "partition", error) && ReadsOne(device.parent_path() / "removable");
}

bool IsValidFolderPath(LPCWSTR path, bool& isUNC) {
  isUNC = false;
  if (!IsAbsolute(path)) return false;
  struct stat st{};
  // stat follows links, so a link to a folder passes too.
  return stat(amwin::NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsDriveTypeRemote(LPCWSTR path) {
  MountEntry entry;
  return FindMount(path, entry) && entry.IsNetworkFileSystem();
}

bool IsValidDriveType(LPCWSTR path) {
  MountEntry entry;
  if (!FindMount(path, entry) || entry.IsVolatileOrReadOnlyMedium()) return false;
  // A mount without a block device (major 0) is never taken as removable.
  return !IsRemovableBlockDevice(entry.major, entry.minor);
}

bool IsFolderHasWriteAccess(LPCWSTR path) { return ValidatePath(path); }

int ConvertToUNCPath(const std::wstring& path, std::wstring& result) {
  result = path;
  return 1;
}

UINT CheckMailFolder(std::wstring& path, int& length, int& limit) {
  length = 0;
  limit = amSubFolderUtils::CalcFolderPathMaxLen();
  bool isUNC = false;
  if (!IsValidFolderPath(path.c_str(), isUNC)) return FOLDER_CHECK_INVALID_PATH;
  // The separator is appended before the remaining checks and stays in `path` even when they fail.
  if (path.back() != L'/' && path.back() != L'\\') path += L'/';
  // isUNC is always false after IsValidFolderPath, so IsDriveTypeRemote alone decides whether the
  // medium check is skipped for a network mount.
  if (!isUNC && !IsDriveTypeRemote(path.c_str()) && !IsValidDriveType(path.c_str())) return FOLDER_CHECK_INVALID_DRIVE;
  if (!IsFolderHasWriteAccess(path.c_str())) return FOLDER_CHECK_NO_WRITE_ACCESS;
  std::wstring converted;
  ConvertToUNCPath(path, converted);  // never fails without drive mappings
  length = static_cast<int>(amwin::NativePath(converted).size());  // PATH_MAX counts bytes
  if (length > limit) return FOLDER_CHECK_TOO_LONG;
  path = converted;
  return FOLDER_CHECK_PASSED;
}
