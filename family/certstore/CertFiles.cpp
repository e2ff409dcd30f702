// File helpers of the certificate store.
#include "family/certstore/CertFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/win/DurableFile.h"

namespace certstore {

bool ReadWholeFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream bytes;
  bytes << in.rdbuf();
  out = bytes.str();
  return !in.bad();
}

namespace {

// Written and synced under "<path>.new" with exactly `mode`, then put in the path's place; false with errno set
// (and the temporary removed) on failure.
bool WriteThroughTemporary(const std::string& path, const std::string& bytes, mode_t mode, bool replace) {
  amwin::DurableFileOptions options;
  options.temp = path + ".new";
  options.mode = mode;  // even where the umask took bits away or an old ".new" file had others
  options.giveToFolderOwner = true;
  options.replace = replace;
  options.syncFolder = false;
  return amwin::WriteFileDurably(path, bytes, std::move(options)).Ok();
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& bytes, mode_t mode) {
  return WriteThroughTemporary(path, bytes, mode, true);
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
