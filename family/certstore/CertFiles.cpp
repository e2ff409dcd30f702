// File helpers of the certificate store.
#include "family/certstore/CertFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "family/certstore/ServedKey.h"
#include "platform/win/DurableFile.h"
#include "platform/win/RegularFile.h"

namespace certstore {

bool ReadWholeFile(const std::string& path, std::string& out) {
  std::string why;
  return ReadChosenFile(path, out, why);
}

bool ReadChosenFile(const std::string& path, std::string& out, std::string& why) {
  const amwin::RegularFileRead read = amwin::ReadRegularFile(path, out);
  if (read.status == amwin::RegularFileRead::kNotRegularFile) why = path + " is not a regular file";
  if (read.status == amwin::RegularFileRead::kFailed) why = "cannot read " + path + ": " + std::strerror(read.error);
  return read.status == amwin::RegularFileRead::kRead;
}

namespace {

// A folder of the configuration's layout: root's, of the service's group.
bool IsConfigurationFolder(const std::string& path) {
  struct stat info {};
  return ::geteuid() == 0 && ::stat(amwin::ParentFolderOf(path).c_str(), &info) == 0 && info.st_uid == 0 &&
         info.st_gid != 0;
}

// Written and synced under "<path>.new" with exactly `mode`, then put in the path's place; false with errno set
// (and the temporary removed) on failure.
bool WriteThroughTemporary(const std::string& path, const std::string& bytes, mode_t mode, bool replace,
                           bool served = false) {
  amwin::DurableFileOptions options;
  options.temp = path + ".new";
  // Even where the umask took bits away or an old ".new" file had others. In the configuration's folders the
  // service reads certificates through its group, and of the keys only the one it serves; other users get
  // nothing.
  const bool secret = (mode & 0077) == 0;
  options.mode = mode;
  if (IsConfigurationFolder(path)) {
    options.mode = secret && !served && !IsServedKey(path) ? mode & 0700 : (mode & 0700) | 0040;
  }
  options.replace = replace;
  options.syncFolder = false;
  return amwin::WriteFileDurably(path, bytes, std::move(options)).Ok();
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& bytes, mode_t mode) {
  return WriteThroughTemporary(path, bytes, mode, true);
}

bool WriteKeyToServe(const std::string& path, const std::string& bytes) {
  return WriteThroughTemporary(path, bytes, 0600, true, true);
}

bool WriteNewFile(const std::string& path, const std::string& bytes, mode_t mode) {
  // Never replaces: a file made meanwhile by someone else is kept.
  return WriteThroughTemporary(path, bytes, mode, false);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (name.empty() || name.front() == '/' || folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace certstore
