// Bounded reads of a file's head and tail.
#include "fileclassify/FileProbe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "fileclassify/NoCaseLess.h"
#include "platform/win/Utf8.h"

namespace {

// pread may return fewer bytes than asked, so it is called again for the rest at the advanced
// offset; end of file or an error stops the loop, and the bytes read so far (possibly 0) are
// returned.
uint32_t ReadAt(int fd, uint8_t* buffer, uint32_t count, off_t offset) {
  uint32_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd, buffer + done, count - done, offset + done);
    if (got <= 0) break;
    done += static_cast<uint32_t>(got);
  }
  return done;
}

}  // namespace

FileProbe::FileProbe(const std::wstring& path)
    : m_path(path), m_utf8Path(amwin::ToUtf8(path)), m_extension(ExtensionOf(path)) {}

std::wstring FileProbe::ExtensionOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"/");
  const size_t start = slash == std::wstring::npos ? 0 : slash + 1;
  const size_t dot = path.find_last_of(L'.');
  if (dot == std::wstring::npos || dot < start) return std::wstring();
  return ToLowerText(path.substr(dot));
}

bool FileProbe::Open() {
  if (!m_opened) {
    // Set before opening, so a failed open is not retried on later calls.
    m_opened = true;
    m_fd.Reset(::open(m_utf8Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  }
  return m_fd.Valid();
}

const uint8_t* FileProbe::Head() {
  if (!m_headRead) {
    m_headRead = true;
    // On a failed open the length stays 0 and the buffer stays zero-filled.
    if (Open()) m_headLength = ReadAt(m_fd.Get(), m_head, kBufferSize, 0);
  }
  return m_head;
}

uint32_t FileProbe::HeadLength() {
  Head();
  return m_headLength;
}

const uint8_t* FileProbe::Tail() {
  if (!m_tailRead) {
    m_tailRead = true;
    struct stat status {};
    // Only regular files are read, since their st_size is their length. A 2000-byte file gives
    // count 512 at offset 1488; a 100-byte file gives 100 at offset 0, the same bytes as the head.
    if (Open() && ::fstat(m_fd.Get(), &status) == 0 && S_ISREG(status.st_mode)) {
      const off_t length = status.st_size;
      const uint32_t count = static_cast<uint32_t>(std::min<off_t>(length, kBufferSize));
      m_tailLength = ReadAt(m_fd.Get(), m_tail, count, length - count);
    }
  }
  return m_tail;
}

uint32_t FileProbe::TailLength() {
  Tail();
  return m_tailLength;
}
