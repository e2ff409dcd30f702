// The message and part file; see CFileMsg.h.
#include "mimeletter/CFileMsg.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/afx/CException.h"
#include "platform/win/WinFile.h"

CFileMsg::CFileMsg() = default;

CFileMsg::CFileMsg(LPCWSTR fileName, UINT openFlags) : CFile(fileName, openFlags) {}

CFileMsg::~CFileMsg() { TryWriteHeld(); }

namespace {

// Storage of mirrors gone on this thread, for the next ones: a message's mirrors come and go together, each
// message's about as large as the last one's.
struct Spare {
  std::shared_ptr<char[]> data;
  size_t capacity = 0;
};
constexpr size_t kSpareCount = 8;
constexpr size_t kSpareBytes = 4 * 1024 * 1024;
thread_local std::vector<Spare> t_spares;

// The smallest spare of at least `capacity` bytes, or new storage of that size.
Spare TakeStorage(size_t capacity) {
  auto best = t_spares.end();
  for (auto it = t_spares.begin(); it != t_spares.end(); ++it) {
    if (it->capacity >= capacity && (best == t_spares.end() || it->capacity < best->capacity)) best = it;
  }
  if (best == t_spares.end()) return Spare{std::make_shared_for_overwrite<char[]>(capacity), capacity};
  Spare taken = std::move(*best);
  t_spares.erase(best);
  return taken;
}

void KeepStorage(std::shared_ptr<char[]> data, size_t capacity) {
  if (data.use_count() != 1) return;  // another mirror still reads it
  size_t kept = 0;
  for (const Spare& spare : t_spares) kept += spare.capacity;
  if (t_spares.size() < kSpareCount && kept + capacity <= kSpareBytes) t_spares.push_back({std::move(data), capacity});
}

}  // namespace

char* CFileMsg::MirrorBytes::Resize(size_t length) {
  const bool shared = m_offset != 0 || m_data.use_count() > 1;
  if (length > m_capacity || shared) {
    // Appends grow a new file's mirror step by step: room to spare saves copying it again and again.
    const size_t doubled = std::min((shared ? m_size : m_capacity) * 2, static_cast<size_t>(kReadWholeLimit));
    Spare grown = TakeStorage(std::max({length, doubled, static_cast<size_t>(4096)}));
    const size_t kept = std::min(m_size, length);
    if (kept > 0) std::memcpy(grown.data.get(), data(), kept);
    Release();
    m_data = std::move(grown.data);
    m_capacity = grown.capacity;
  }
  m_size = length;
  return m_data.get();
}

void CFileMsg::MirrorBytes::Share(const MirrorBytes& other, size_t offset, size_t length) {
  if (&other == this) return;
  Release();
  m_data = other.m_data;
  m_offset = other.m_offset + offset;
  m_size = length;
  m_capacity = other.m_capacity;
}

void CFileMsg::MirrorBytes::Assign(const char* bytes, size_t length) {
  m_size = 0;
  char* area = Resize(length);
  if (length > 0) std::memcpy(area, bytes, length);
}

void CFileMsg::MirrorBytes::Append(const char* bytes, size_t length) {
  if (length == 0) return;
  const size_t had = m_size;
  std::memcpy(Resize(had + length) + had, bytes, length);
}

void CFileMsg::MirrorBytes::Release() {
  if (m_data) KeepStorage(std::move(m_data), m_capacity);
  m_data.reset();
  m_offset = 0;
  m_size = 0;
  m_capacity = 0;
}

int CFileMsg::ReadAhead(CBufferEx<char>& buf, int count, int lookAhead) {
  if (count < 0) count = 0;
  if (lookAhead < 0) lookAhead = 0;
  const int total = count + lookAhead;
  char* area = buf.GetBufferSetLength(total);
  const int got = total > 0 ? static_cast<int>(Read(area, static_cast<UINT>(total))) : 0;
  m_nLookAhead = got - count;
  if (got > count) {
    Seek(-static_cast<LONGLONG>(got - count), CFile::current);
    buf.SetLength(count);
  } else {
    buf.SetLength(got);
  }
  return m_nLookAhead;
}

BOOL CFileMsg::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
  DropMirror();
  m_nPosition = -1;
  m_bBehind = false;
  if (!CFile::Open(lpszFileName, nOpenFlags, pError)) return FALSE;
  m_nPosition = 0;  // a file is opened at its start
  return TRUE;
}

UINT CFileMsg::Read(void* lpBuf, UINT nCount) {
  const int fd = Descriptor();
  if (nCount == 0) return 0;
  if (lpBuf == nullptr) AfxThrowInvalidArgException();
  if (m_bMirrored && m_nPosition >= 0) {
    const UINT got = ReadMirror(m_nPosition, lpBuf, nCount);
    if (got > 0) {
      m_nPosition += got;
      m_bBehind = true;
    }
    return got;
  }
  const LONGLONG at = m_nPosition;
  const bool behind = m_bBehind;
  m_nPosition = -1;  // stays unknown if the read throws
  for (;;) {
    // After a recorded move the read goes by offset; the descriptor's position stays behind.
    const ssize_t got = behind ? ::pread(fd, lpBuf, nCount, static_cast<off_t>(at)) : ::read(fd, lpBuf, nCount);
    if (got >= 0) {
      if (at >= 0) m_nPosition = at + got;
      return static_cast<UINT>(got);
    }
    if (errno != EINTR) {
      m_bBehind = false;
      if (behind) CFile::Seek(at, CFile::begin);  // the position of the failed read, as a plain read leaves it
      ThrowLastErrno();
    }
  }
}

void CFileMsg::Write(const void* lpBuf, UINT nCount) {
  if (m_bMirrored) {
    // The mirror follows appends within its limit; any other write leaves it behind.
    const bool atEnd = m_nPosition >= 0 && static_cast<size_t>(m_nPosition) == m_mirror.size();
    if (m_bPrefix || !atEnd || m_mirror.size() + nCount > static_cast<size_t>(kMirrorLimit)) {
      DropMirror();
    } else if (m_bHolding) {
      Descriptor();  // an open file is required, as the base requires it
      if (nCount > 0 && lpBuf == nullptr) AfxThrowInvalidArgException();
      m_mirror.Append(static_cast<const char*>(lpBuf), nCount);
      m_nPosition += nCount;
      m_bBehind = true;
      return;
    }
  }
  const LONGLONG at = m_nPosition;
  const bool behind = m_bBehind;
  m_nPosition = -1;
  try {
    // After a recorded move the write goes by offset; the descriptor's position stays behind.
    if (behind) WriteAt(at, lpBuf, nCount);
    else CFile::Write(lpBuf, nCount);
  } catch (...) {
    m_bBehind = false;
    // The descriptor where the failed write began, as a plain write leaves it (a failed move changes nothing).
    if (behind && m_hFile != CFile::hFileNull) {
      ::lseek(static_cast<int>(reinterpret_cast<intptr_t>(m_hFile)), static_cast<off_t>(at), SEEK_SET);
    }
    DropMirror();  // how much reached the file is not known
    throw;
  }
  if (at >= 0) m_nPosition = at + nCount;
  if (m_bMirrored) m_mirror.Append(static_cast<const char*>(lpBuf), nCount);
}

void CFileMsg::WriteFrom(const CFileMsg& source, std::string_view bytes) {
  const auto at = reinterpret_cast<uintptr_t>(bytes.data());
  const auto start = reinterpret_cast<uintptr_t>(source.m_mirror.data());
  const bool held = source.m_bMirrored && start != 0 && at >= start && bytes.size() <= source.m_mirror.size() &&
                    at - start <= source.m_mirror.size() - bytes.size();
  // As Write would hold them: the first bytes of a held whole mirror, within its limit.
  if (held && &source != this && m_bHolding && IsWholeMirror() && m_mirror.size() == 0 && m_nPosition == 0 &&
      !bytes.empty() && bytes.size() <= static_cast<size_t>(kMirrorLimit)) {
    Descriptor();  // an open file is required, as the base requires it
    m_mirror.Share(source.m_mirror, at - start, bytes.size());
    m_nPosition = static_cast<LONGLONG>(bytes.size());
    m_bBehind = true;
    return;
  }
  Write(bytes.data(), static_cast<UINT>(bytes.size()));
}

void CFileMsg::WriteAt(LONGLONG at, const void* lpBuf, UINT nCount) {
  const int fd = Descriptor();
  if (nCount == 0) return;
  if (lpBuf == nullptr) AfxThrowInvalidArgException();
  const char* in = static_cast<const char*>(lpBuf);
  for (UINT done = 0; done < nCount;) {
    const ssize_t put = ::pwrite(fd, in + done, nCount - done, static_cast<off_t>(at + done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) ThrowLastErrno();
    if (put == 0) AfxThrowFileException(CFileException::diskFull, -1, m_strFileName);
    done += static_cast<UINT>(put);
  }
}

ULONGLONG CFileMsg::Seek(LONGLONG lOff, UINT nFrom) {
  Descriptor();  // an open file is required, as the base requires it
  // A move to a known, non-negative place is only recorded.
  LONGLONG target = -1;
  if (nFrom == CFile::begin) {
    target = lOff;
  } else if (nFrom == CFile::current && m_nPosition >= 0 && lOff <= LLONG_MAX - m_nPosition) {
    target = m_nPosition + lOff;
  }
  if (nFrom == CFile::end && IsWholeMirror() && lOff <= 0 && -lOff <= static_cast<LONGLONG>(m_mirror.size())) {
    target = static_cast<LONGLONG>(m_mirror.size()) + lOff;
  }
  if (target >= 0) {
    if (target != m_nPosition) {
      m_nPosition = target;
      m_bBehind = true;
    }
    return static_cast<ULONGLONG>(target);
  }
  // Ends, negative places and unknown positions: the system decides (and reports what it refuses).
  m_bBehind = false;
  m_nPosition = -1;
  const ULONGLONG position = CFile::Seek(lOff, nFrom);
  m_nPosition = static_cast<LONGLONG>(position);
  return position;
}

ULONGLONG CFileMsg::GetPosition() const {
  if (m_nPosition < 0) m_nPosition = static_cast<LONGLONG>(CFile::GetPosition());
  return static_cast<ULONGLONG>(m_nPosition);
}

void CFileMsg::Close() {
  DropMirror();  // held appends first: a failure is reported before the file goes
  m_nPosition = -1;
  m_bBehind = false;
  CFile::Close();
}

void CFileMsg::Abort() {
  TryWriteHeld();  // closing without reporting, as Abort does
  DropMirror();
  m_nPosition = -1;
  m_bBehind = false;
  CFile::Abort();
}

void CFileMsg::Adopt(int fd, const CStringW& fileName) {
  if (m_hFile != CFile::hFileNull) Abort();
  TryWriteHeld();
  DropMirror();
  m_hFile = reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd));
  m_bCloseOnDelete = TRUE;
  // The name as Open keeps it: the full path.
  wchar_t full[4096];
  const DWORD length = GetFullPathNameW(fileName.GetString(), 4096, full, nullptr);
  // Assigned into the name kept from before: a handle reused for the next part keeps its storage.
  if (length > 0 && length < 4096) m_strFileName = full;
  else m_strFileName = fileName;
  m_nPosition = 0;
  m_bBehind = false;
}

int CFileMsg::ReleaseDescriptor() noexcept {
  if (m_hFile == CFile::hFileNull) return -1;
  TryWriteHeld();
  ForgetMirror();
  m_nPosition = -1;
  m_bBehind = false;
  const int fd = m_bCloseOnDelete ? static_cast<int>(reinterpret_cast<intptr_t>(m_hFile)) : -1;
  m_hFile = CFile::hFileNull;
  m_bCloseOnDelete = FALSE;
  m_strFileName.Empty();
  m_nLengthAtOpen = -1;
  return fd;
}

void CFileMsg::CloseDescriptors(std::vector<int> fds) noexcept {
  std::sort(fds.begin(), fds.end());
  for (size_t first = 0; first < fds.size();) {
    if (fds[first] < 0) {
      ++first;
      continue;
    }
    size_t last = first;
    while (last + 1 < fds.size() && fds[last + 1] == fds[last] + 1) ++last;
    // Only descriptors of this list are in the run, so no other file of the process is closed.
    if (last == first || ::close_range(static_cast<unsigned>(fds[first]), static_cast<unsigned>(fds[last]), 0) != 0) {
      for (size_t i = first; i <= last; ++i) ::close(fds[i]);
    }
    first = last + 1;
  }
}

int CFileMsg::ReadAt(LONGLONG offset, CBufferEx<char>& buf, int count) {
  if (count <= 0) return 0;
  const int fd = Descriptor();
  const int had = buf.GetLength();
  int inMemory = count;
  if (const char* bytes = MirroredAt(offset, inMemory)) {
    buf.Append(bytes, inMemory);
    return inMemory;
  }
  if (m_bMirrored) {
    const UINT got = ReadMirror(offset, buf.GetBufferSetLength(had + count) + had, static_cast<UINT>(count));
    buf.SetLength(had + static_cast<int>(got));
    return static_cast<int>(got);
  }
  char* area = buf.GetBufferSetLength(had + count) + had;
  ssize_t got;
  do {
    got = ::pread(fd, area, static_cast<size_t>(count), static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  buf.SetLength(had + (got > 0 ? static_cast<int>(got) : 0));
  return got > 0 ? static_cast<int>(got) : 0;
}

ULONGLONG CFileMsg::GetLength() const {
  if (IsWholeMirror()) {
    Descriptor();  // an open file is required, as the base requires it
    return m_mirror.size();
  }
  return CFile::GetLength();
}

void CFileMsg::SetLength(ULONGLONG dwNewLen) {
  DropMirror();
  m_nPosition = -1;
  m_bBehind = false;
  CFile::SetLength(dwNewLen);
}

bool CFileMsg::MirrorNewFile() {
  if (m_hFile == CFile::hFileNull) return false;
  TryWriteHeld();
  m_mirror.Resize(0);
  m_bMirrored = true;
  m_bPrefix = false;
  return true;
}

void CFileMsg::MirrorWholeFile(const char* bytes, int length) {
  if (m_hFile == CFile::hFileNull || length < 0 || length > kMirrorLimit) return;
  TryWriteHeld();
  m_mirror.Assign(bytes, static_cast<size_t>(length));
  m_bMirrored = true;
  m_bPrefix = false;
}

void CFileMsg::MirrorPrefix(const char* bytes, int length) {
  if (m_hFile == CFile::hFileNull || length <= 0) return;
  TryWriteHeld();
  m_mirror.Assign(bytes, static_cast<size_t>(length));
  m_bMirrored = true;
  m_bPrefix = true;
}

int CFileMsg::MirrorFromStart() {
  const int fd = Descriptor();
  TryWriteHeld();
  // One byte more than the length seen at open shows whether the file still ends there.
  const LONGLONG known = m_nLengthAtOpen;
  const size_t wanted = known >= 0 && known < kReadWholeLimit ? static_cast<size_t>(known) + 1 : kReadWholeLimit;
  char* area = m_mirror.Resize(wanted);
  ssize_t got;
  do {
    got = ::pread(fd, area, wanted, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    const int err = errno;
    DropMirror();
    errno = err;
    ThrowLastErrno();
  }
  m_mirror.Resize(static_cast<size_t>(got));
  m_bMirrored = true;
  m_bPrefix = static_cast<size_t>(got) == wanted;  // a shorter read met the end
  return static_cast<int>(got);
}

const char* CFileMsg::MirroredAt(LONGLONG offset, int& count) const {
  if (!m_bMirrored || offset < 0 || count < 0) return nullptr;
  static const char kNothing[1] = {};
  const size_t size = m_mirror.size();
  const size_t at = static_cast<size_t>(offset);
  if (m_bPrefix) {
    if (at > size || static_cast<size_t>(count) > size - at) return nullptr;
  } else {
    count = at >= size ? 0 : static_cast<int>(std::min(static_cast<size_t>(count), size - at));
  }
  return count == 0 || m_mirror.data() == nullptr ? kNothing : m_mirror.data() + at;
}

void CFileMsg::ForgetMirror() noexcept {
  m_bMirrored = false;
  m_bPrefix = false;
  m_mirror.Release();
}

void CFileMsg::DropMirror() {
  if (!m_bMirrored) return;
  WriteHeld();
  ForgetMirror();
}

bool CFileMsg::HoldWrites() {
  if (!IsWholeMirror()) return false;
  if (!m_bHolding) m_nOnDisk = m_mirror.size();
  m_bHolding = true;
  return true;
}

void CFileMsg::WriteHeld() {
  if (!TryWriteHeld()) ThrowLastErrno();
}

bool CFileMsg::TryWriteHeld() noexcept {
  if (!m_bHolding) return true;
  m_bHolding = false;
  if (m_hFile == CFile::hFileNull) return true;  // closed without them: nowhere to write
  const int fd = static_cast<int>(reinterpret_cast<intptr_t>(m_hFile));
  // By offset: the descriptor's position is caught up before any other write.
  for (size_t at = m_nOnDisk; at < m_mirror.size();) {
    const ssize_t put = ::pwrite(fd, m_mirror.data() + at, m_mirror.size() - at, static_cast<off_t>(at));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = EIO;
      const int err = errno;
      // What reached the file is not known: the mirror no longer stands for it.
      ForgetMirror();
      errno = err;
      return false;
    }
    at += static_cast<size_t>(put);
  }
  return true;
}

void CFileMsg::WriteLastUnmirrored(std::string_view bytes) {
  const bool atHeldEnd =
      m_bHolding && IsWholeMirror() && m_nPosition >= 0 && static_cast<size_t>(m_nPosition) == m_mirror.size();
  if (!atHeldEnd) {
    Write(bytes.data(), static_cast<UINT>(bytes.size()));
    DropMirror();
    return;
  }
  const int fd = Descriptor();
  if (!bytes.empty() && bytes.data() == nullptr) AfxThrowInvalidArgException();
  const size_t start = m_nOnDisk;
  const size_t held = m_mirror.size() - start;
  const size_t total = held + bytes.size();
  size_t done = 0;
  while (done < total) {
    // The held bytes and the new ones as the two pieces of one write, past what reached the file already.
    iovec pieces[2];
    int count = 0;
    if (done < held) pieces[count++] = {const_cast<char*>(m_mirror.data() + start + done), held - done};
    const size_t fromBytes = done > held ? done - held : 0;
    if (fromBytes < bytes.size()) {
      pieces[count++] = {const_cast<char*>(bytes.data() + fromBytes), bytes.size() - fromBytes};
    }
    const ssize_t put = ::pwritev(fd, pieces, count, static_cast<off_t>(start + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = EIO;
      const int err = errno;
      // How much reached the file is not known: the position is the system's again, where the held bytes began.
      m_bHolding = false;
      ForgetMirror();
      m_bBehind = false;
      ::lseek(fd, static_cast<off_t>(start), SEEK_SET);
      m_nPosition = -1;
      errno = err;
      ThrowLastErrno();
    }
    done += static_cast<size_t>(put);
  }
  m_bHolding = false;
  ForgetMirror();
  m_nPosition = static_cast<LONGLONG>(start + total);
  m_bBehind = true;
}

UINT CFileMsg::ReadMirror(LONGLONG offset, void* into, UINT count) const {
  if (offset < 0) return 0;
  size_t got = 0;
  if (static_cast<size_t>(offset) < m_mirror.size()) {
    got = std::min(static_cast<size_t>(count), m_mirror.size() - static_cast<size_t>(offset));
    std::memcpy(into, m_mirror.data() + offset, got);
  }
  // After a prefix the file has the rest; a read ends only where the file ends.
  while (m_bPrefix && got < count) {
    const ssize_t more = ::pread(Descriptor(), static_cast<char*>(into) + got, count - got,
                                 static_cast<off_t>(offset + static_cast<LONGLONG>(got)));
    if (more < 0 && errno == EINTR) continue;
    if (more < 0) ThrowLastErrno();
    if (more == 0) break;
    got += static_cast<size_t>(more);
  }
  return static_cast<UINT>(got);
}
