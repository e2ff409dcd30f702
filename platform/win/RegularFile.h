// Reads a file a user chose without ever waiting on what is at the name: another local user can leave a FIFO
// there (under an innocent name in /tmp), and a device such as /dev/zero never ends. The name is opened without
// blocking, anything but a regular file is refused before a byte is read, and a limit counts the bytes read,
// never the size the file system reports (0 for pipes and devices, and for many /proc files).
#pragma once

#include <cstddef>
#include <limits>
#include <string>

namespace amwin {

struct RegularFileRead {
  enum Status {
    kRead,            // the bytes were read
    kNotRegularFile,  // a FIFO, a device, a socket or a folder at the name
    kFailed,          // it could not be opened or read: `error` holds the errno
  };
  Status status = kFailed;
  int error = 0;
};

inline constexpr size_t kWholeFile = std::numeric_limits<size_t>::max();

// At most `atMost` bytes from the start of the regular file at the native `path`, into `bytes`.
RegularFileRead ReadRegularFile(const std::string& path, std::string& bytes, size_t atMost = kWholeFile);

}  // namespace amwin
