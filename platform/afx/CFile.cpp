// CFile over a Linux file descriptor.
#include "platform/afx/CFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cwchar>
#include <string>
#include <utility>

#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"
#include "platform/win/WinFile.h"

// Implements file access on a Linux descriptor kept in the HANDLE field: Open turns the name into
// a full path, maps it to a native path and opens it with flags derived from the mode bits. Read,
// Write, Seek and the length calls then work on that descriptor and throw CFileException on system
// errors. Close and Abort both reset the handle, name and recorded length, so the object can be
// opened again. The static members work on names rather than an open file.
IMPLEMENT_DYNAMIC(CFile, CObject)

const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

namespace {

// The descriptor travels in the pointer-sized HANDLE; FdOf reverses HandleOf.
HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd)); }

int FdOf(HANDLE handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)); }

// The full path of a name, as GetFullPathNameW makes it; empty when it cannot be formed.
std::wstring FullPath(LPCTSTR name) {
  // The usual path fits a buffer on the stack: one call then does.
  wchar_t local[1024];
  // On success the result is the path length without terminator, so it fits when below 1024;
  // otherwise it is the size needed, terminator included.
  DWORD needed = GetFullPathNameW(name, 1024, local, nullptr);
  if (needed == 0) {
    return std::wstring();
  }
  if (needed < 1024) return std::wstring(local, needed);
  std::wstring buffer(needed, L'\0');
  DWORD length = GetFullPathNameW(name, needed, buffer.data(), nullptr);
  // A second result that still does not fit the size the first call asked for is treated as
  // failure and yields an empty path.
  if (length == 0 || length >= needed) {
    return std::wstring();
  }
  buffer.resize(length);
  return buffer;
}

// The start of the last name in a path ('\' and '/' both separate).
size_t LastNameStart(const CString& path) {
  const size_t separator = path.GetStdString().find_last_of(L"/\\");
  // Example: "C:\dir\a.txt" gives 7, the start of "a.txt"; a name without a separator starts at 0.
  return separator == std::wstring::npos ? 0 : separator + 1;
}

int OpenFlagsFor(UINT nOpenFlags) {
  int flags = O_CLOEXEC;  // a descriptor never leaks into a child process
  // The low two bits hold the access mode; Open refuses the value 3 before this, so default only
  // covers read-write. Example: modeCreate | modeWrite gives O_CLOEXEC | O_WRONLY | O_CREAT |
  // O_TRUNC.
  switch (nOpenFlags & 3u) {
    case CFile::modeRead: flags |= O_RDONLY; break;
    case CFile::modeWrite: flags |= O_WRONLY; break;
    default: flags |= O_RDWR; break;
  }
  if (nOpenFlags & CFile::modeCreate) {
    flags |= O_CREAT;
    if ((nOpenFlags & CFile::modeNoTruncate) == 0) {
      flags |= O_TRUNC;
    }
  }
  if (nOpenFlags & CFile::osWriteThrough) {
    flags |= O_DSYNC;
  }
  return flags;
}

void FillError(CFileException* pError, DWORD error, LPCTSTR lpszFileName) {
  // The last error is set even when the caller passed no exception to fill.
  SetLastError(error);
  if (pError != nullptr) {
    pError->m_cause = CFileException::OsErrorToException(static_cast<LONG>(error));
    pError->m_lOsError = static_cast<LONG>(error);
    pError->m_strFileName = lpszFileName;
  }
}

bool CopyFullName(const CString& path, CFileStatus& rStatus) {
  // A path of MAX_PATH characters or more cannot fit the fixed field with its terminator, so the
  // field is left empty and the call reports FALSE.
  if (path.GetLength() >= MAX_PATH) {
    rStatus.m_szFullName[0] = L'\0';
    return false;
  }
  std::wmemcpy(rStatus.m_szFullName, path.GetString(), static_cast<size_t>(path.GetLength()) + 1);
  return true;
}

CTime TimeOf(const FILETIME& ft) {
  return ft.dwLowDateTime == 0 && ft.dwHighDateTime == 0 ? CTime() : CTime(ft);
}

// FILE_ATTRIBUTE_NORMAL is dropped, and only the low eight bits survive the BYTE result.
BYTE AttributesOf(DWORD attributes) { return static_cast<BYTE>(attributes & ~FILE_ATTRIBUTE_NORMAL); }

}  // namespace

CFile::CFile() : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {}

CFile::CFile(HANDLE hFile) : m_hFile(hFile), m_bCloseOnDelete(FALSE) {}

CFile::CFile(LPCTSTR lpszFileName, UINT nOpenFlags) : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {
  CFileException error;
  if (!Open(lpszFileName, nOpenFlags, &error)) {
    throw error;
  }
}

CFile::~CFile() {
  // Only a descriptor this object opened is closed; one handed in through the HANDLE constructor
  // is left to its owner.
  if (m_hFile != hFileNull && m_bCloseOnDelete) {
    ::close(FdOf(m_hFile));
  }
}

BOOL CFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
  if (m_hFile != hFileNull) {
    Abort();  // reopening must not leak the old descriptor
  }
  // State is reset before any check, so a failed open leaves the object closed, with
  // m_nLengthAtOpen at -1.
  m_bCloseOnDelete = FALSE;
  m_strFileName.Empty();
  m_nLengthAtOpen = -1;
  if (lpszFileName == nullptr || *lpszFileName == L'\0') {
    FillError(pError, ERROR_PATH_NOT_FOUND, lpszFileName);
    return FALSE;
  }
  if ((nOpenFlags & 3u) == 3u) {
    FillError(pError, ERROR_INVALID_PARAMETER, lpszFileName);
    return FALSE;
  }
  std::wstring fullPath = FullPath(lpszFileName);
  if (fullPath.empty()) {
    // When the path helper left no error code, ERROR_BAD_PATHNAME is reported instead.
    FillError(pError, GetLastError() != 0 ? GetLastError() : ERROR_BAD_PATHNAME, lpszFileName);
    return FALSE;
  }
  std::string native = amwin::NativePath(fullPath);
  // A file root makes (an administrator's export, the console's log) stays root's wherever it is written, and
  // what another account put at the name is neither followed nor written.
  const int flags = OpenFlagsFor(nOpenFlags);
  int fd = (flags & O_CREAT) != 0 && ::geteuid() == 0 ? amwin::OpenRootsFile(native, flags, 0666)
                                                       : ::open(native.c_str(), flags, 0666);
  if (fd < 0) {
    int err = errno;
    // Windows refuses a folder where a file is wanted with "access denied".
    DWORD error = err == EISDIR ? ERROR_ACCESS_DENIED : amwin::PathErrorFromErrno(err, native);
    FillError(pError, error, lpszFileName);
    return FALSE;
  }
  // A folder opened for writing fails above with EISDIR; only a read-only open needs the look.
  struct stat info{};
  // This fstat also supplies the size recorded below; it runs only for read-only opens, so only
  // they get m_nLengthAtOpen.
  if ((nOpenFlags & 3u) == modeRead && (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))) {
    ::close(fd);
    FillError(pError, ERROR_ACCESS_DENIED, lpszFileName);
    return FALSE;
  }
  if ((nOpenFlags & 3u) == modeRead) m_nLengthAtOpen = static_cast<LONGLONG>(info.st_size);
  m_hFile = HandleOf(fd);
  m_bCloseOnDelete = TRUE;
  m_strFileName = CString(std::move(fullPath));
  return TRUE;
}

int CFile::Descriptor() const {
  if (m_hFile == hFileNull) {
    // Every descriptor-based member goes through here, so using a closed CFile throws invalidFile
    // before any system call.
    AfxThrowFileException(CFileException::invalidFile, static_cast<LONG>(ERROR_INVALID_HANDLE), m_strFileName);
  }
  return FdOf(m_hFile);
}

void CFile::ThrowLastErrno() const {
  int err = errno;
  CFileException::ThrowOsError(static_cast<LONG>(amwin::WinErrorFromErrno(err)), m_strFileName);
  AfxThrowFileException(CFileException::genericException, -1, m_strFileName);  // errno was 0
}

UINT CFile::Read(void* lpBuf, UINT nCount) {
  int fd = Descriptor();
  if (nCount == 0) {
    return 0;
  }
  if (lpBuf == nullptr) {
    AfxThrowInvalidArgException();
  }
  char* out = static_cast<char*>(lpBuf);
  UINT done = 0;
  // Short reads are repeated until nCount bytes arrive or read returns 0 at the end of the file,
  // so a count below nCount means the end was reached; EINTR just restarts the call.
  while (done < nCount) {
    ssize_t got = ::read(fd, out + done, nCount - done);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      ThrowLastErrno();
    }
    if (got == 0) {
      break;
    }
    done += static_cast<UINT>(got);
  }
  return done;
}

void CFile::Write(const void* lpBuf, UINT nCount) {
  int fd = Descriptor();
  if (nCount == 0) {
    return;
  }
  if (lpBuf == nullptr) {
    AfxThrowInvalidArgException();
  }
  const char* in = static_cast<const char*>(lpBuf);
  UINT done = 0;
  while (done < nCount) {
    ssize_t put = ::write(fd, in + done, nCount - done);
    if (put < 0) {
      if (errno == EINTR) {
        continue;
      }
      ThrowLastErrno();
    }
    // A write that takes no bytes would loop forever, so it is reported as diskFull.
    if (put == 0) {
      AfxThrowFileException(CFileException::diskFull, -1, m_strFileName);
    }
    done += static_cast<UINT>(put);
  }
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom) {
  int fd = Descriptor();
  int whence = SEEK_SET;
  switch (nFrom) {
    case begin: whence = SEEK_SET; break;
    case current: whence = SEEK_CUR; break;
    case end: whence = SEEK_END; break;
    // Any nFrom other than begin, current or end throws, since AfxThrowInvalidArgException does
    // not return.
    default: AfxThrowInvalidArgException();
  }
  off_t position = ::lseek(fd, static_cast<off_t>(lOff), whence);
  if (position < 0) {
    // whence is valid here, so EINVAL means the target offset is negative, reported as
    // ERROR_NEGATIVE_SEEK.
    if (errno == EINVAL) {
      CFileException::ThrowOsError(static_cast<LONG>(ERROR_NEGATIVE_SEEK), m_strFileName);
    }
    ThrowLastErrno();
  }
  return static_cast<ULONGLONG>(position);
}

void CFile::SeekToBegin() { Seek(0, begin); }

ULONGLONG CFile::SeekToEnd() { return Seek(0, end); }

ULONGLONG CFile::GetPosition() const {
  off_t position = ::lseek(Descriptor(), 0, SEEK_CUR);
  if (position < 0) {
    ThrowLastErrno();
  }
  return static_cast<ULONGLONG>(position);
}

ULONGLONG CFile::GetLength() const {
  struct stat info{};
  if (::fstat(Descriptor(), &info) != 0) {
    ThrowLastErrno();
  }
  return static_cast<ULONGLONG>(info.st_size);
}

void CFile::SetLength(ULONGLONG dwNewLen) {
  int fd = Descriptor();
  // off_t is signed, so lengths above LLONG_MAX are refused before the cast.
  if (dwNewLen > static_cast<ULONGLONG>(LLONG_MAX)) {
    AfxThrowInvalidArgException();
  }
  if (::ftruncate(fd, static_cast<off_t>(dwNewLen)) != 0) {
    ThrowLastErrno();
  }
  // After truncating or extending, the file position moves to the new end.
  Seek(static_cast<LONGLONG>(dwNewLen), begin);
}

void CFile::Flush() {
  if (m_hFile == hFileNull) {
    return;
  }
  if (::fsync(FdOf(m_hFile)) != 0) {
    ThrowLastErrno();
  }
}

void CFile::Close() {
  int result = 0;
  int err = 0;
  if (m_hFile != hFileNull) {
    result = ::close(FdOf(m_hFile));
    err = errno;
  }
  // The name is copied before the fields are cleared so a close error can still name the file; the
  // object ends up closed even when the call then throws.
  CString name = m_strFileName;
  m_hFile = hFileNull;
  m_bCloseOnDelete = FALSE;
  m_strFileName.Empty();
  m_nLengthAtOpen = -1;
  // EINTR still closes the descriptor on Linux, and the data is written: not a failure.
  if (result != 0 && err != EINTR) {
    CFileException::ThrowOsError(static_cast<LONG>(amwin::WinErrorFromErrno(err)), name);
  }
}

void CFile::Abort() {
  if (m_hFile != hFileNull) {
    ::close(FdOf(m_hFile));
  }
  m_hFile = hFileNull;
  m_bCloseOnDelete = FALSE;
  m_strFileName.Empty();
  m_nLengthAtOpen = -1;
}

BOOL CFile::GetStatus(CFileStatus& rStatus) const {
  rStatus = CFileStatus();
  if (m_hFile == hFileNull) {
    return FALSE;
  }
  struct statx info;
  // AT_EMPTY_PATH with an empty name makes statx describe the descriptor itself rather than a
  // path.
  if (::statx(FdOf(m_hFile), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
    amwin::SetLastErrorFromErrno();
    return FALSE;
  }
  // When the file system gives no birth time, the status-change time stands in for the creation
  // time.
  const statx_timestamp& created = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_ctime;
  rStatus.m_ctime = CTime(static_cast<time_t>(created.tv_sec));
  rStatus.m_mtime = CTime(static_cast<time_t>(info.stx_mtime.tv_sec));
  rStatus.m_atime = CTime(static_cast<time_t>(info.stx_atime.tv_sec));
  rStatus.m_size = info.stx_size;
  // Attributes need a name to look up; a file built from a bare HANDLE keeps attribute 0.
  if (!m_strFileName.IsEmpty()) {
    DWORD attributes = GetFileAttributesW(m_strFileName);
    rStatus.m_attribute = attributes == INVALID_FILE_ATTRIBUTES ? 0 : AttributesOf(attributes);
  }
  // The result depends only on the name fitting: an empty name copies as an empty string and still
  // gives TRUE.
  return CopyFullName(m_strFileName, rStatus);
}

CString CFile::GetFileName() const { return m_strFileName.Mid(static_cast<int>(LastNameStart(m_strFileName))); }

CString CFile::GetFileTitle() const {
  CString name = GetFileName();
  // Only the last dot counts: "archive.tar.gz" gives "archive.tar"; a name without a dot is
  // returned whole.
  int dot = name.ReverseFind(L'.');
  return dot < 0 ? name : name.Left(dot);
}

CString CFile::GetFilePath() const { return m_strFileName; }

void CFile::SetFilePath(LPCTSTR lpszNewName) {
  if (lpszNewName == nullptr) {
    AfxThrowInvalidArgException();
  }
  m_strFileName = lpszNewName;
}

void CFile::Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName) {
  if (lpszOldName == nullptr || *lpszOldName == L'\0' || lpszNewName == nullptr || *lpszNewName == L'\0') {
    AfxThrowInvalidArgException();
  }
  if (!MoveFileW(lpszOldName, lpszNewName)) {
    CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), lpszOldName);
  }
}

void CFile::Remove(LPCTSTR lpszFileName) {
  if (lpszFileName == nullptr || *lpszFileName == L'\0') {
    AfxThrowInvalidArgException();
  }
  if (!DeleteFileW(lpszFileName)) {
    CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), lpszFileName);
  }
}

BOOL CFile::GetStatus(LPCTSTR lpszFileName, CFileStatus& rStatus) {
  rStatus = CFileStatus();
  if (lpszFileName == nullptr || *lpszFileName == L'\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  std::wstring fullPath = FullPath(lpszFileName);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (fullPath.empty() || !amwin::QueryAttributeData(amwin::NativePath(fullPath), data)) {
    return FALSE;
  }
  rStatus.m_ctime = TimeOf(data.ftCreationTime);
  rStatus.m_mtime = TimeOf(data.ftLastWriteTime);
  rStatus.m_atime = TimeOf(data.ftLastAccessTime);
  // The high and low halves combine into the 64-bit size: high 1 and low 0 give 4294967296.
  rStatus.m_size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  rStatus.m_attribute = AttributesOf(data.dwFileAttributes);
  return CopyFullName(CString(fullPath.c_str()), rStatus);
}

void CFile::SetStatus(LPCTSTR lpszFileName, const CFileStatus& status) {
  if (lpszFileName == nullptr || *lpszFileName == L'\0') {
    AfxThrowInvalidArgException();
  }
  DWORD current = GetFileAttributesW(lpszFileName);
  if (current == INVALID_FILE_ATTRIBUTES) {
    CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), lpszFileName);
  }
  // The folder and volume bits describe the file; they cannot be set.
  DWORD wanted = status.m_attribute & ~static_cast<DWORD>(directory | volume);
  // The current attributes are cut to the low byte so they compare against the same range
  // AttributesOf produces.
  DWORD settable = current & 0xFFu & ~static_cast<DWORD>(directory | volume);
  // When anything changes on a read-only file, the read-only bit is cleared before the times are
  // set, and the wanted attributes are applied last.
  if (wanted != settable && (current & readOnly) && !SetFileAttributesW(lpszFileName, current & ~readOnly)) {
    CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), lpszFileName);
  }
  // A modification time of 0 skips the time update entirely, access time included.
  if (status.m_mtime.GetTime() != 0) {
    struct timespec times[2];
    times[0].tv_sec = status.m_atime.GetTime();
    // An access time of 0 becomes UTIME_OMIT, which leaves the file's access time unchanged.
    times[0].tv_nsec = status.m_atime.GetTime() != 0 ? 0 : UTIME_OMIT;
    times[1].tv_sec = status.m_mtime.GetTime();
    times[1].tv_nsec = 0;
    if (::utimensat(AT_FDCWD, amwin::NativePath(lpszFileName).c_str(), times, 0) != 0) {
      CFileException::ThrowOsError(static_cast<LONG>(amwin::WinErrorFromErrno(errno)), lpszFileName);
    }
  }
  if (wanted != settable && !SetFileAttributesW(lpszFileName, wanted == 0 ? FILE_ATTRIBUTE_NORMAL : wanted)) {
    CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), lpszFileName);
  }
}
