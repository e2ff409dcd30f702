// Reads a chosen file without waiting on a FIFO or a device.
#include "platform/win/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/win/OwnedFd.h"

namespace amwin {

namespace {

RegularFileRead Failed(int error) { return RegularFileRead{RegularFileRead::kFailed, error}; }

}  // namespace

RegularFileRead ReadRegularFile(const std::string& path, std::string& bytes, size_t atMost) {
  bytes.clear();
  // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer; regular files ignore the flag.
  kobj::OwnedFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.Valid()) return Failed(errno);
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) return Failed(errno);
  if (!S_ISREG(info.st_mode)) return RegularFileRead{RegularFileRead::kNotRegularFile, 0};
  char block[65536];
  while (bytes.size() < atMost) {
    const size_t want = atMost - bytes.size() < sizeof block ? atMost - bytes.size() : sizeof block;
    const ssize_t got = ::read(fd.Get(), block, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Failed(errno);
    if (got == 0) break;
    bytes.append(block, static_cast<size_t>(got));
  }
  return RegularFileRead{RegularFileRead::kRead, 0};
}

}  // namespace amwin
