// Bounded reads for the engine's identifiers.
#include "family/unpackcore/FileHead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace unpackcore {

FileHead::FileHead(const std::string& utf8Path) : m_path(utf8Path) {
  // O_NONBLOCK keeps open from waiting on a FIFO; the regular-file check below then turns such
  // files away.
  amwin::kobj::OwnedFd fd(::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat status {};
  // On failure m_fd is never assigned, so Valid() is false and m_head stays empty.
  if (!fd.Valid() || ::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return;
  m_fd = std::move(fd);
  m_size = static_cast<uint64_t>(status.st_size);
  // The head is read once, here; HasAt, Data and Length see only these first 4096 bytes at most.
  m_head = ReadAt(0, kHeadSize);
}

bool FileHead::HasAt(uint32_t offset, const void* bytes, uint32_t count) const {
  // The sum is taken in 64 bits so a large offset cannot wrap; a pattern that lies past the head
  // counts as a mismatch and causes no read.
  return uint64_t{offset} + count <= m_head.size() && std::memcmp(m_head.data() + offset, bytes, count) == 0;
}

std::vector<uint8_t> FileHead::ReadAt(uint64_t offset, uint32_t count) const {
  std::vector<uint8_t> data(count);
  size_t done = 0;
  // pread may return fewer bytes than asked, so the loop runs until count is reached, end of file
  // (0) or an error (-1), and the vector is then shrunk to what was read.
  while (done < count) {
    const ssize_t got = ::pread(m_fd.Get(), data.data() + done, count - done, static_cast<off_t>(offset + done));
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  data.resize(done);
  return data;
}

uint16_t Le16(const std::vector<uint8_t>& data, size_t at) {
  return at + 2 <= data.size() ? static_cast<uint16_t>(data[at] | (data[at + 1] << 8)) : 0;
}

// The top byte is widened to uint32_t before the shift, because an int shifted into bit 31 would
// overflow.
uint32_t Le32(const std::vector<uint8_t>& data, size_t at) {
  return at + 4 <= data.size()
             ? data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) | (static_cast<uint32_t>(data[at + 3]) << 24)
             : 0;
}

}  // namespace unpackcore
