// Memory-mapped files; see CMemoryMappedFile.h.
#include "family/qel_system/CMemoryMappedFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/InstallRoot.h"
#include "platform/win/ObjectFolder.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"

CMemoryMappedFile::~CMemoryMappedFile() { Close(); }

// Each slash or backslash becomes an underscore and "." or ".." gets a leading one, so the name
// cannot leave the named-object folder: "a/b" gives "<folder>/a_b.mmf".
std::string CMemoryMappedFile::NamedPath(LPCTSTR lpszName) {
  std::string name = amwin::ToUtf8(lpszName != nullptr ? lpszName : L"");
  for (char& c : name) {
    if (c == '/' || c == '\\') c = '_';
  }
  if (name == "." || name == "..") name = "_" + name;
  return amwin::NamedObjectFolder() + "/" + name + ".mmf";
}

// An empty or null path fails with ERROR_INVALID_PARAMETER before any open file is closed.
BOOL CMemoryMappedFile::Open(LPCTSTR lpszPath, BOOL bWritable, ULONGLONG size) {
  if (lpszPath == nullptr || *lpszPath == L'\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return OpenPath(amwin::ToUtf8(lpszPath), bWritable != FALSE, size);
}

// A named mapping is always opened writable, so Adopt grows its file to at least size bytes; a
// size of zero is refused.
BOOL CMemoryMappedFile::CreateNamed(LPCTSTR lpszName, ULONGLONG size) {
  if (lpszName == nullptr || *lpszName == L'\0' || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Close();
  // Root's mapping is root's alone, so what root reads from it no other account wrote.
  return Adopt(amwin::OpenNamedObjectFile(NamedPath(lpszName), true), true, size);
}

BOOL CMemoryMappedFile::OpenPath(const std::string& path, bool writable, ULONGLONG size) {
  Close();
  // A reader run by root (pmread) reads the service's files: what the account put at the name (a link, a FIFO)
  // is neither followed nor waited on.
  return Adopt(writable ? amwin::OpenPrivateFile(path, O_RDWR) : amwin::OpenUnfollowed(path, O_RDONLY), writable,
               size);
}

// Owns fd from here: each failure path closes it. A writable file shorter than size is extended
// with ftruncate, which fills with zeros; a longer or read-only file keeps its length.
BOOL CMemoryMappedFile::Adopt(int fd, bool writable, ULONGLONG size) {
  if (fd < 0) {
    amwin::SetLastErrorFromErrno();
    return FALSE;
  }
  struct stat info {};
  bool statFailed = ::fstat(fd, &info) != 0;
  if (statFailed || !S_ISREG(info.st_mode)) {
    // Only a regular file has a length to map.
    SetLastError(statFailed ? amwin::WinErrorFromErrno(errno) : ERROR_ACCESS_DENIED);
    ::close(fd);
    return FALSE;
  }
  if (writable && static_cast<ULONGLONG>(info.st_size) < size &&
      ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    amwin::SetLastErrorFromErrno();
    ::close(fd);
    return FALSE;
  }
  m_fd = fd;
  m_writable = writable;
  // The error from Map is saved around Close so the caller still sees why mapping failed.
  if (!Map()) {
    DWORD error = GetLastError();
    Close();
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

void CMemoryMappedFile::Close() {
  Unmap();
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_writable = false;
  m_position = 0;
}

// The length comes from fstat each time, so mapping again after the file grew sees the new length.
// Only a positive length is passed to mmap.
BOOL CMemoryMappedFile::Map() {
  if (m_fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Unmap();
  struct stat info {};
  if (::fstat(m_fd, &info) != 0) {
    amwin::SetLastErrorFromErrno();
    return FALSE;
  }
  m_length = static_cast<ULONGLONG>(info.st_size);
  if (m_length > 0) {
    int protection = m_writable ? (PROT_READ | PROT_WRITE) : PROT_READ;
    void* view = ::mmap(nullptr, static_cast<size_t>(m_length), protection, MAP_SHARED, m_fd, 0);
    if (view == MAP_FAILED) {
      amwin::SetLastErrorFromErrno();
      m_length = 0;
      return FALSE;
    }
    m_data = static_cast<BYTE*>(view);
  }
  m_mapped = true;  // an empty file has an empty view
  return TRUE;
}

// FALSE only when nothing is mapped. m_position is left alone; Close resets it.
BOOL CMemoryMappedFile::Unmap() {
  if (!m_mapped) return FALSE;
  if (m_data != nullptr) ::munmap(m_data, static_cast<size_t>(m_length));
  m_data = nullptr;
  m_length = 0;
  m_mapped = false;
  return TRUE;
}

BOOL CMemoryMappedFile::Flush() {
  if (!m_mapped) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (m_data != nullptr && ::msync(m_data, static_cast<size_t>(m_length), MS_SYNC) != 0) {
    amwin::SetLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

// Clamped to what remains: with m_length 10 and m_position 8, asking for 5 copies 2 and returns 2.
// At or past the end it returns 0 without setting an error.
UINT CMemoryMappedFile::Read(void* lpBuf, UINT nCount) {
  if (!m_mapped) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (m_position >= m_length) return 0;
  ULONGLONG available = m_length - m_position;
  UINT count = available < nCount ? static_cast<UINT>(available) : nCount;
  std::memcpy(lpBuf, m_data + m_position, count);
  m_position += count;
  return count;
}

// Write never grows the file. Unless all nCount bytes fit before m_length, it writes nothing and
// fails with ERROR_HANDLE_EOF.
BOOL CMemoryMappedFile::Write(const void* lpBuf, UINT nCount) {
  if (!m_mapped) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!m_writable) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The subtraction runs only once m_position <= m_length is known, so it cannot wrap.
  if (m_position > m_length || m_length - m_position < nCount) {
    SetLastError(ERROR_HANDLE_EOF);
    return FALSE;
  }
  if (nCount > 0) std::memcpy(m_data + m_position, lpBuf, nCount);
  m_position += nCount;
  return TRUE;
}

// A target past the end is accepted; later Reads return 0 and Writes fail. A negative or
// overflowing target fails with ERROR_NEGATIVE_SEEK and keeps the position: at 4, Seek(-6,
// current) gives -2 and fails.
LONGLONG CMemoryMappedFile::Seek(LONGLONG lOff, UINT nFrom) {
  if (!m_mapped) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  LONGLONG base;
  switch (nFrom) {
    case begin: base = 0; break;
    case current: base = static_cast<LONGLONG>(m_position); break;
    case end: base = static_cast<LONGLONG>(m_length); break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return -1;
  }
  LONGLONG target;
  if (__builtin_add_overflow(base, lOff, &target) || target < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return -1;
  }
  m_position = static_cast<ULONGLONG>(target);
  return target;
}
