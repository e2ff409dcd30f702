// Files and folders with Windows semantics over the Linux C library; see WinFile.h.
#include "platform/win/WinFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <vector>

#include "platform/win/DurableFile.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"

namespace {

constexpr char kAttribName[] = "user.amgate.attrib";
constexpr DWORD kStoredBits = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                              FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                              FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
constexpr DWORD kKnownMoveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_DELAY_UNTIL_REBOOT |
                                  MOVEFILE_WRITE_THROUGH;

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

BOOL FailPath(int err, const std::string& path) { return Fail(amwin::PathErrorFromErrno(err, path)); }

using amwin::ParentFolderOf;
using amwin::RenameNoReplace;
using amwin::SyncPath;
using amwin::kobj::OwnedFd;

std::string BaseNameOf(const std::string& path) {
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  const size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(start, end - start);
}

// BaseNameOf for a wide path before NativePath: both separators count.
std::wstring_view WideBaseNameOf(std::wstring_view path) {
  const auto separator = [](wchar_t c) { return c == L'/' || c == L'\\'; };
  size_t end = path.size();
  while (end > 1 && separator(path[end - 1])) --end;
  size_t start = end == 0 ? 0 : end - 1;
  while (start > 0 && !separator(path[start])) --start;
  if (end > 0 && separator(path[start])) ++start;
  return path.substr(start, end - start);
}

bool IsDirectory(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsReadOnlyFile(const struct stat& st) { return S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0; }

timespec ToTimespec(const struct statx_timestamp& t) {
  timespec ts{};
  ts.tv_sec = t.tv_sec;
  ts.tv_nsec = t.tv_nsec;
  return ts;
}

// ---- stored attributes ----------------------------------------------------------------------------------

// The extended attribute's content: the stored bits in hex and, for a cleared ARCHIVE, the modification
// time it was cleared at ("20 0.0", "0 1700000000.123456789").
struct StoredAttributes {
  DWORD bits = 0;
  timespec clearedAt{};
};

// A file by its path and, when it is open, its descriptor too, which spares the name lookups.
struct FileRef {
  const std::string& path;
  int fd = -1;
};

bool ReadStored(const FileRef& file, StoredAttributes& out) {
  char buf[96];
  const ssize_t n = file.fd >= 0 ? fgetxattr(file.fd, kAttribName, buf, sizeof buf - 1)
                                 : getxattr(file.path.c_str(), kAttribName, buf, sizeof buf - 1);
  if (n <= 0) return false;
  buf[n] = '\0';
  unsigned bits = 0;
  long long sec = 0;
  long nsec = 0;
  if (std::sscanf(buf, "%x %lld.%ld", &bits, &sec, &nsec) != 3) return false;
  out.bits = bits;
  out.clearedAt.tv_sec = static_cast<time_t>(sec);
  out.clearedAt.tv_nsec = nsec;
  return true;
}

// `value` in decimal, at least `width` digits (zeros in front); returns the end.
char* PutDecimal(char* out, unsigned long long value, int width) {
  static constexpr auto kPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
      pairs[static_cast<size_t>(2 * i)] = static_cast<char>('0' + i / 10);
      pairs[static_cast<size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
  }();
  // Written from the last digit back, two at a time, then copied behind the padding.
  char digits[20];
  char* at = digits + sizeof digits;
  for (; value >= 100; value /= 100) {
    at -= 2;
    std::memcpy(at, &kPairs[static_cast<size_t>(2 * (value % 100))], 2);
  }
  if (value >= 10) {
    at -= 2;
    std::memcpy(at, &kPairs[static_cast<size_t>(2 * value)], 2);
  } else {
    *--at = static_cast<char>('0' + value);
  }
  const auto count = static_cast<int>(digits + sizeof digits - at);
  for (int pad = width - count; pad > 0; --pad) *out++ = '0';
  std::memcpy(out, at, static_cast<size_t>(count));
  return out + count;
}

// The stored attribute's text, as "%x %lld.%09ld" gives it (written for every part file, so without printf).
int FormatStored(const StoredAttributes& s, char (&buf)[96]) {
  const long nsec = static_cast<long>(s.clearedAt.tv_nsec);
  if (nsec < 0 || nsec > 999'999'999) {
    return std::snprintf(buf, sizeof buf, "%x %lld.%09ld", static_cast<unsigned>(s.bits),
                         static_cast<long long>(s.clearedAt.tv_sec), nsec);
  }
  char* out = buf;
  const auto bits = static_cast<unsigned>(s.bits);
  int hexDigits = 1;
  for (unsigned rest = bits >> 4; rest != 0; rest >>= 4) ++hexDigits;
  for (int i = hexDigits - 1; i >= 0; --i) *out++ = "0123456789abcdef"[(bits >> (4 * i)) & 0xF];
  *out++ = ' ';
  const long long sec = static_cast<long long>(s.clearedAt.tv_sec);
  const auto magnitude = static_cast<unsigned long long>(sec);
  if (sec < 0) *out++ = '-';
  out = PutDecimal(out, sec < 0 ? 0ULL - magnitude : magnitude, 1);
  *out++ = '.';
  out = PutDecimal(out, static_cast<unsigned long>(nsec), 9);
  *out = '\0';
  return static_cast<int>(out - buf);
}

// 0 or an errno.
int WriteStored(const FileRef& file, const StoredAttributes& s) {
  char buf[96];
  const int n = FormatStored(s, buf);
  const int rc = file.fd >= 0 ? fsetxattr(file.fd, kAttribName, buf, static_cast<size_t>(n), 0)
                              : setxattr(file.path.c_str(), kAttribName, buf, static_cast<size_t>(n), 0);
  return rc == 0 ? 0 : errno;
}

int ChangeMode(const FileRef& file, mode_t mode) {
  return file.fd >= 0 ? fchmod(file.fd, mode) : chmod(file.path.c_str(), mode);
}

// Without the write permission an owner may not set a user attribute: lend it for the moment.
int WriteStoredLendingWrite(const FileRef& file, const StoredAttributes& s, mode_t mode) {
  int err = WriteStored(file, s);
  if (err != EACCES || (mode & S_IWUSR) != 0) return err;
  if (ChangeMode(file, (mode & 07777) | S_IWUSR) != 0) return err;
  err = WriteStored(file, s);
  ChangeMode(file, mode & 07777);
  return err;
}

// The file system or this kind of file takes no user attributes.
bool NoUserAttributes(int err, mode_t mode) {
  return err == ENOTSUP || (err == EPERM && !S_ISREG(mode) && !S_ISDIR(mode));
}

// ---- attribute data -------------------------------------------------------------------------------------

// A name of more than a dot that starts with one ("..": the parent) is hidden, as the shell hides it.
template <typename Ch>
bool IsDotName(std::basic_string_view<Ch> name) {
  return name.size() > 1 && name[0] == Ch('.') && !(name.size() == 2 && name[1] == Ch('.'));
}

// The attributes of a file of that name and mode, modified at `mtime`, with its stored attribute when it
// has one.
DWORD AttributesFrom(bool dotName, mode_t mode, const timespec& mtime, bool danglingLink,
                     const StoredAttributes* stored) {
  const bool dir = S_ISDIR(mode);
  DWORD a = 0;
  if (dir) a |= FILE_ATTRIBUTE_DIRECTORY;
  if (danglingLink) a |= FILE_ATTRIBUTE_REPARSE_POINT;
  if ((mode & S_IWUSR) == 0 && !danglingLink) a |= FILE_ATTRIBUTE_READONLY;
  if (dotName) a |= FILE_ATTRIBUTE_HIDDEN;
  if (stored != nullptr) {
    a |= stored->bits & (kStoredBits | (dir ? FILE_ATTRIBUTE_READONLY : 0));
    const bool written = mtime.tv_sec != stored->clearedAt.tv_sec || mtime.tv_nsec != stored->clearedAt.tv_nsec;
    if (!dir && written) a |= FILE_ATTRIBUTE_ARCHIVE;  // written since
  } else if (!dir && (mode & S_ISVTX) == 0) {
    a |= FILE_ATTRIBUTE_ARCHIVE;
  }
  return a == 0 ? FILE_ATTRIBUTE_NORMAL : a;
}

DWORD AttributesOf(const std::string& path, const struct statx& sx, bool danglingLink) {
  StoredAttributes stored;
  const bool hasStored = !danglingLink && ReadStored(FileRef{path}, stored);
  return AttributesFrom(IsDotName<char>(BaseNameOf(path)), sx.stx_mode, ToTimespec(sx.stx_mtime), danglingLink,
                        hasStored ? &stored : nullptr);
}

void SplitSize(uint64_t size, DWORD& high, DWORD& low) {
  high = static_cast<DWORD>(size >> 32);
  low = static_cast<DWORD>(size & 0xFFFFFFFFu);
}

// ---- copying --------------------------------------------------------------------------------------------

// Copies the rest of `in` to `out`; 0 or an errno.
int CopyData(int in, int out) {
  bool kernelCopy = true;
  std::vector<char> buf;
  for (;;) {
    if (kernelCopy) {
      const ssize_t n = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
      if (n > 0) continue;
      if (n == 0) return 0;
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return errno;
      kernelCopy = false;
      buf.resize(1 << 16);
    }
    const ssize_t n = read(in, buf.data(), buf.size());
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(out, buf.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return errno;
      done += w;
    }
  }
}

struct CopyOptions {
  bool failIfExists = false;
  bool durable = false;  // data and target folder on disk before returning (a move's copy)
};

// Checks an existing target before any work; a Windows error or 0.
DWORD CheckCopyTarget(const std::string& to, const struct stat& src, const CopyOptions& opt) {
  struct stat dst{};
  if (stat(to.c_str(), &dst) != 0) return 0;
  if (opt.failIfExists) return ERROR_FILE_EXISTS;
  if (S_ISDIR(dst.st_mode) || IsReadOnlyFile(dst)) return ERROR_ACCESS_DENIED;
  if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) return ERROR_SHARING_VIOLATION;  // source is open
  return 0;
}

// Gives the finished copy the source's stored attributes (with ARCHIVE, being new), permissions and last
// write time; the attribute first, while the copy is still writable.
void CopyMetadata(const std::string& from, amwin::DurableFile& out, const struct stat& src) {
  StoredAttributes stored;
  if (ReadStored(FileRef{from}, stored)) {
    stored.bits |= FILE_ATTRIBUTE_ARCHIVE;
    WriteStored(FileRef{out.TempPath()}, stored);  // a target file system without user attributes drops them
  }
  const timespec times[2] = {{0, UTIME_OMIT}, src.st_mtim};
  futimens(out.Get(), times);
  out.SetMode(src.st_mode & 0777);  // a copy root makes in another user's folder stays root's alone
}

// CopyFileW's work; a Windows error or 0.
DWORD CopyInto(const std::string& from, const std::string& to, const CopyOptions& opt) {
  OwnedFd in(open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!in.Valid()) return amwin::PathErrorFromErrno(errno, from);
  struct stat src{};
  if (fstat(in.Get(), &src) != 0) return amwin::WinErrorFromErrno(errno);
  if (!S_ISREG(src.st_mode)) return ERROR_ACCESS_DENIED;  // folders as on Windows; pipes and devices too
  if (const DWORD e = CheckCopyTarget(to, src, opt)) return e;

  amwin::DurableFileOptions durable;
  durable.temp = ParentFolderOf(to) + "/.amcopy-XXXXXX";
  durable.syncData = opt.durable;
  durable.syncFolder = opt.durable;
  durable.replace = !opt.failIfExists;
  amwin::DurableFile out(to, durable);
  if (const amwin::DurableResult r = out.Create(); !r.Ok()) {
    return r.error == ENOENT || r.error == ENOTDIR ? ERROR_PATH_NOT_FOUND : amwin::WinErrorFromErrno(r.error);
  }
  if (const int err = CopyData(in.Get(), out.Get())) return amwin::WinErrorFromErrno(err);
  CopyMetadata(from, out, src);
  const amwin::DurableResult r = out.Commit();
  if (r.step == amwin::DurableStep::kPublish) {
    return r.error == EEXIST && opt.failIfExists ? ERROR_FILE_EXISTS : amwin::PathErrorFromErrno(r.error, to);
  }
  return r.Ok() ? 0 : amwin::WinErrorFromErrno(r.error);
}

// ---- moving ---------------------------------------------------------------------------------------------

// A move to another file system: a durable copy, then the source goes. A Windows error or 0.
DWORD MoveByCopy(const std::string& from, const std::string& to, const struct stat& src, DWORD flags) {
  if ((flags & MOVEFILE_COPY_ALLOWED) == 0 || !S_ISREG(src.st_mode)) return ERROR_NOT_SAME_DEVICE;
  CopyOptions opt;
  opt.failIfExists = (flags & MOVEFILE_REPLACE_EXISTING) == 0;
  opt.durable = true;  // the source is about to go: the copy must be on disk first
  if (const DWORD e = CopyInto(from, to, opt)) return e == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : e;
  if (unlink(from.c_str()) != 0) return amwin::PathErrorFromErrno(errno, from);
  return 0;
}

// A Windows error or 0.
DWORD RenameForMove(const std::string& from, const std::string& to, const struct stat& src, DWORD flags) {
  const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
  const bool dir = S_ISDIR(src.st_mode);
  if (replace && !dir) {
    struct stat dst{};
    if (stat(to.c_str(), &dst) == 0 && IsReadOnlyFile(dst)) return ERROR_ACCESS_DENIED;
    if (rename(from.c_str(), to.c_str()) == 0) return 0;
    if (errno == EXDEV) return MoveByCopy(from, to, src, flags);
    return amwin::PathErrorFromErrno(errno, to);
  }
  // A folder never replaces anything: Windows refuses, and rename() would swap out an empty folder.
  const int err = RenameNoReplace(from, to, dir);
  if (err == 0) return 0;
  if (err == EEXIST) return replace ? ERROR_ACCESS_DENIED : ERROR_ALREADY_EXISTS;
  if (err == EXDEV) return MoveByCopy(from, to, src, flags);
  return amwin::PathErrorFromErrno(err, to);
}

// ---- text buffers ---------------------------------------------------------------------------------------

// Windows' rule for "give me a string": the length without the terminator, or when the buffer is too
// small the size needed including it.
DWORD CopyOut(std::wstring_view text, DWORD size, LPWSTR buffer) {
  const DWORD needed = static_cast<DWORD>(text.size()) + 1;
  if (buffer == nullptr || size < needed) return needed;
  std::memcpy(buffer, text.data(), sizeof(wchar_t) * (needed - 1));
  buffer[needed - 1] = L'\0';
  return needed - 1;
}

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

std::wstring CurrentFolder() {
  std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
  return cwd ? amwin::FromUtf8(cwd.get()) : std::wstring();
}

// "/a/./b/../c" -> "/a/c"; keeps a trailing separator.
// True when Normalize would give `absolute` back unchanged: no empty, "." or ".." component (the common case of
// a path built from full folders and names, which then takes no splitting).
bool IsNormal(std::wstring_view absolute) {
  const size_t n = absolute.size();
  if (n == 0 || absolute[0] != L'/') return false;
  // Only what follows a '/' can spoil the path ("//", "/.", "/.."): a '.' there needs a look at the component.
  const wchar_t* const text = absolute.data();
  for (const wchar_t* slash = text; slash != nullptr;
       slash = std::wmemchr(slash + 1, L'/', static_cast<size_t>(text + n - slash - 1))) {
    const size_t rest = static_cast<size_t>(text + n - slash - 1);  // characters behind this '/'
    if (rest == 0) return true;
    if (slash[1] == L'/') return false;
    if (slash[1] != L'.') continue;
    if (rest == 1 || slash[2] == L'/') return false;
    if (slash[2] == L'.' && (rest == 2 || slash[3] == L'/')) return false;
  }
  return true;
}

std::wstring Normalize(const std::wstring& absolute) {
  if (IsNormal(absolute)) return absolute;
  std::vector<std::wstring> parts;
  size_t i = 0;
  while (i < absolute.size()) {
    size_t j = i;
    while (j < absolute.size() && absolute[j] != L'/') ++j;
    const std::wstring part = absolute.substr(i, j - i);
    if (part == L"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != L".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::wstring out;
  for (const std::wstring& p : parts) out += L'/' + p;
  if (out.empty() || absolute.back() == L'/') out += L'/';
  return out;
}

// GetTempFileNameW's name for one number.
std::wstring TempName(const std::wstring& folder, const std::wstring& prefix, UINT number) {
  wchar_t hex[8];
  std::swprintf(hex, 8, L"%X", number & 0xFFFFu);
  return folder + prefix + hex + L".tmp";
}

UINT RandomStart() {
  uint16_t start = 0;
  if (getrandom(&start, sizeof start, GRND_NONBLOCK) != sizeof start) start = static_cast<uint16_t>(getpid());
  return start;
}

// Creates the first free name from a random starting number on; the number or 0 (last error set).
UINT CreateUniqueTempFile(const std::wstring& folder, const std::wstring& prefix, LPWSTR out) {
  const UINT start = RandomStart();
  for (UINT i = 0; i < 0x10000u; ++i) {
    const UINT number = (start + i) & 0xFFFFu;
    if (number == 0) continue;
    const std::wstring name = TempName(folder, prefix, number);
    if (name.size() >= MAX_PATH) return Fail(ERROR_BUFFER_OVERFLOW);
    const std::string path = amwin::NativePath(name);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      std::memcpy(out, name.c_str(), sizeof(wchar_t) * (name.size() + 1));
      return number;
    }
    if (errno == EEXIST) continue;
    if (errno == ENOENT || errno == ENOTDIR) return Fail(ERROR_DIRECTORY);
    return FailPath(errno, path);
  }
  return Fail(ERROR_FILE_EXISTS);
}

}  // namespace

// ---- folders and files ----------------------------------------------------------------------------------

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
  if (path == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const amwin::NativePathText p(path);
  if (mkdir(p.c_str(), 0777) == 0) return TRUE;
  if (errno == ENOENT || errno == ENOTDIR) return Fail(ERROR_PATH_NOT_FOUND);
  return Fail(amwin::WinErrorFromErrno(errno));
}

BOOL RemoveDirectoryW(LPCWSTR path) {
  if (path == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const std::string p = amwin::NativePath(path);
  if (rmdir(p.c_str()) == 0) return TRUE;
  const int err = errno;
  if (err == ENOTEMPTY || err == EEXIST) return Fail(ERROR_DIR_NOT_EMPTY);
  if (err != ENOTDIR) return FailPath(err, p);
  struct stat lst{};
  if (lstat(p.c_str(), &lst) != 0) return Fail(ERROR_PATH_NOT_FOUND);  // a file on the way
  if (S_ISLNK(lst.st_mode) && IsDirectory(p)) {
    // A link to a folder goes with RemoveDirectory on Windows.
    return unlink(p.c_str()) == 0 ? TRUE : FailPath(errno, p);
  }
  return Fail(ERROR_DIRECTORY);
}

BOOL DeleteFileW(LPCWSTR path) {
  if (path == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const std::string p = amwin::NativePath(path);
  struct stat st{};
  if (lstat(p.c_str(), &st) != 0) return FailPath(errno, p);
  if (S_ISDIR(st.st_mode) || IsReadOnlyFile(st)) return Fail(ERROR_ACCESS_DENIED);
  if (unlink(p.c_str()) == 0) return TRUE;
  return FailPath(errno == EISDIR ? EACCES : errno, p);
}

BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
  if (from == nullptr || to == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  CopyOptions opt;
  opt.failIfExists = failIfExists != FALSE;
  const DWORD e = CopyInto(amwin::NativePath(from), amwin::NativePath(to), opt);
  return e == 0 ? TRUE : Fail(e);
}

BOOL MoveFileW(LPCWSTR from, LPCWSTR to) { return MoveFileExW(from, to, MOVEFILE_COPY_ALLOWED); }

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  if (from == nullptr || (flags & ~kKnownMoveFlags) != 0) return Fail(ERROR_INVALID_PARAMETER);
  if ((flags & MOVEFILE_DELAY_UNTIL_REBOOT) != 0) return Fail(ERROR_NOT_SUPPORTED);
  if (to == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const std::string src = amwin::NativePath(from);
  const std::string dst = amwin::NativePath(to);
  struct stat st{};
  if (lstat(src.c_str(), &st) != 0) return FailPath(errno, src);
  const bool writeThrough = (flags & MOVEFILE_WRITE_THROUGH) != 0;
  // The data first, so that after a crash the new name never shows a file whose content was lost.
  if (writeThrough && S_ISREG(st.st_mode)) {
    if (const int err = SyncPath(src)) return FailPath(err, src);
  }
  if (const DWORD e = RenameForMove(src, dst, st, flags)) return Fail(e);
  if (writeThrough) {
    int err = SyncPath(ParentFolderOf(dst));
    if (err == 0 && ParentFolderOf(src) != ParentFolderOf(dst)) err = SyncPath(ParentFolderOf(src));
    if (err != 0) return Fail(amwin::WinErrorFromErrno(err));
  }
  return TRUE;
}

// ---- attributes -----------------------------------------------------------------------------------------

DWORD GetFileAttributesW(LPCWSTR path) {
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  return amwin::QueryAttributeData(amwin::NativePath(path), data) ? data.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
  if (path == nullptr || info == nullptr || level != GetFileExInfoStandard) return Fail(ERROR_INVALID_PARAMETER);
  return amwin::QueryAttributeData(amwin::NativePath(path), *static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(info))
             ? TRUE
             : FALSE;
}

namespace {

// The mode SetFileAttributesW leaves: READONLY of a file is its write permission; a folder's READONLY lives in
// the stored attribute and only clearing it grants write permission; a cleared ARCHIVE without a stored
// attribute is the sticky bit.
mode_t ModeFor(DWORD attributes, const struct stat& st, bool keptInAttribute) {
  mode_t mode = st.st_mode & 07777;
  const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (S_ISDIR(st.st_mode)) return readOnly ? mode : mode | S_IWUSR;
  mode = readOnly ? mode & ~static_cast<mode_t>(0222) : mode | S_IWUSR;
  const bool archiveCleared = (attributes & FILE_ATTRIBUTE_ARCHIVE) == 0;
  return archiveCleared && !keptInAttribute ? mode | S_ISVTX : mode & ~static_cast<mode_t>(S_ISVTX);
}

// Sets the attributes of a file whose status is `st` and whose stored attribute, if any, was read.
BOOL SetAttributes(const FileRef& file, DWORD attributes, const struct stat& st, bool hadStored) {
  const bool dir = S_ISDIR(st.st_mode);
  StoredAttributes stored;
  stored.bits = attributes & (kStoredBits | (dir ? FILE_ATTRIBUTE_READONLY : 0));
  stored.clearedAt = st.st_mtim;
  const DWORD defaults = dir ? 0 : FILE_ATTRIBUTE_ARCHIVE;
  bool keptInAttribute = false;  // ARCHIVE now lives in the stored attribute
  if (hadStored || stored.bits != defaults) {
    const int err = WriteStoredLendingWrite(file, stored, st.st_mode);
    if (err != 0 && !NoUserAttributes(err, st.st_mode)) return FailPath(err, file.path);
    keptInAttribute = err == 0;
  }
  const mode_t mode = ModeFor(attributes, st, keptInAttribute);
  if (mode != (st.st_mode & 07777) && ChangeMode(file, mode) != 0) return FailPath(errno, file.path);
  return TRUE;
}

}  // namespace

BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) {
  if (path == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const std::string p = amwin::NativePath(path);
  struct stat st{};
  if (stat(p.c_str(), &st) != 0) return FailPath(errno, p);
  StoredAttributes current;
  return SetAttributes(FileRef{p}, attributes, st, ReadStored(FileRef{p}, current));
}

bool amwin::IsFolder(std::wstring_view path) { return IsDirectory(NativePath(path)); }

bool amwin::ClearArchiveAttribute(int fd, std::wstring_view path, bool noneStored) {
  // Everything goes through the descriptor: of the path only the name is needed (and only its UTF-8 form).
  static const std::string kNoPath;
  const FileRef file{kNoPath, fd};
  struct stat st{};
  if (fstat(fd, &st) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  StoredAttributes current;
  const bool hadStored = !noneStored && ReadStored(file, current);
  const DWORD attributes =
      AttributesFrom(IsDotName(WideBaseNameOf(path)), st.st_mode, st.st_mtim, false, hadStored ? &current : nullptr);
  return SetAttributes(file, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE), st, hadStored) != FALSE;
}

// ---- temporary files, space, paths ----------------------------------------------------------------------

DWORD GetTempPathW(DWORD size, LPWSTR buffer) {
  const std::string folder = amwin::RootFolder("tmp");
  return CopyOut(amwin::FromUtf8(folder) + L'/', size, buffer);
}

UINT GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR tempFileName) {
  if (folder == nullptr || tempFileName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  std::wstring dir = folder;
  // Room for a separator, three prefix characters, four digits, ".tmp" and the terminator, as Windows reserves.
  if (dir.size() > MAX_PATH - 14) return Fail(ERROR_BUFFER_OVERFLOW);
  if (!dir.empty() && !IsSeparator(dir.back())) {
    const bool backslashes = dir.find(L'\\') != std::wstring::npos && dir.find(L'/') == std::wstring::npos;
    dir += backslashes ? L'\\' : L'/';
  }
  const std::wstring pre = prefix == nullptr ? std::wstring() : std::wstring(prefix).substr(0, 3);
  if (unique == 0) return CreateUniqueTempFile(dir, pre, tempFileName);
  const std::wstring name = TempName(dir, pre, unique);
  if (name.size() >= MAX_PATH) return Fail(ERROR_BUFFER_OVERFLOW);
  std::memcpy(tempFileName, name.c_str(), sizeof(wchar_t) * (name.size() + 1));
  return unique;
}

BOOL GetDiskFreeSpaceExW(LPCWSTR folder, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                         PULARGE_INTEGER totalFree) {
  const std::string p = folder == nullptr ? std::string(".") : amwin::NativePath(folder);
  struct stat st{};
  if (stat(p.c_str(), &st) != 0) return FailPath(errno, p);
  if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
  struct statvfs vfs{};
  if (statvfs(p.c_str(), &vfs) != 0) return FailPath(errno, p);
  const ULONGLONG unit = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
  if (freeToCaller != nullptr) freeToCaller->QuadPart = vfs.f_bavail * unit;
  if (total != nullptr) total->QuadPart = vfs.f_blocks * unit;
  if (totalFree != nullptr) totalFree->QuadPart = vfs.f_bfree * unit;
  return TRUE;
}

DWORD GetFullPathNameW(LPCWSTR path, DWORD size, LPWSTR buffer, LPWSTR* filePart) {
  if (path == nullptr || *path == L'\0') {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  // A full path already in normal form (the usual one, built from full folders and names) is its own name.
  const std::wstring_view given(path);
  std::wstring full;
  if (given[0] != L'/' || given.find(L'\\') != std::wstring_view::npos || !IsNormal(given)) {
    std::wstring p(given);
    for (wchar_t& c : p) {
      if (c == L'\\') c = L'/';
    }
    if (p[0] != L'/') p = CurrentFolder() + L'/' + p;
    full = Normalize(p);
  }
  const std::wstring_view result = full.empty() ? given : std::wstring_view(full);
  const DWORD n = CopyOut(result, size, buffer);
  if (filePart != nullptr && n < size) {
    *filePart = result.back() == L'/' ? nullptr : buffer + result.rfind(L'/') + 1;
  }
  return n;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  if (module != nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  std::vector<char> link(256);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", link.data(), link.size());
    if (n < 0) {
      amwin::SetLastErrorFromErrno();
      return 0;
    }
    if (static_cast<size_t>(n) < link.size()) {
      link.resize(static_cast<size_t>(n));
      break;
    }
    link.resize(link.size() * 2);
  }
  const std::wstring exe = amwin::FromUtf8(std::string_view(link.data(), link.size()));
  if (buffer == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (exe.size() < size) {
    std::memcpy(buffer, exe.c_str(), sizeof(wchar_t) * (exe.size() + 1));
    return static_cast<DWORD>(exe.size());
  }
  std::memcpy(buffer, exe.data(), sizeof(wchar_t) * (size - 1));
  buffer[size - 1] = L'\0';
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
  std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
  if (!cwd) {
    amwin::SetLastErrorFromErrno();
    return 0;
  }
  return CopyOut(amwin::FromUtf8(cwd.get()), size, buffer);
}

BOOL SetCurrentDirectoryW(LPCWSTR path) {
  if (path == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const std::string p = amwin::NativePath(path);
  if (chdir(p.c_str()) == 0) return TRUE;
  if (errno != ENOTDIR) return FailPath(errno, p);
  struct stat st{};
  return Fail(stat(p.c_str(), &st) == 0 ? ERROR_DIRECTORY : ERROR_PATH_NOT_FOUND);
}

namespace amwin {

std::string NativePath(std::wstring_view path) {
  std::string out = ToUtf8(path);
  for (size_t at = out.find('\\'); at != std::string::npos; at = out.find('\\', at + 1)) out[at] = '/';
  return out;
}

NativePathText::NativePathText(std::wstring_view path) {
  m_short[0] = '\0';
  if (path.size() < sizeof m_short && NarrowAscii(path, m_short) == path.size()) {
    char* const end = m_short + path.size();
    for (char* at = m_short; at < end; ++at) {
      at = static_cast<char*>(std::memchr(at, '\\', static_cast<size_t>(end - at)));
      if (at == nullptr) break;
      *at = '/';
    }
    *end = '\0';
    return;
  }
  m_long = NativePath(path);
}

DWORD PathErrorFromErrno(int err, const std::string& nativePath) {
  if (err == ENOENT) return IsDirectory(ParentFolderOf(nativePath)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  if (err == ENOTDIR) return ERROR_PATH_NOT_FOUND;
  return WinErrorFromErrno(err);
}

bool QueryAttributeData(const std::string& nativePath, WIN32_FILE_ATTRIBUTE_DATA& out) {
  struct statx sx{};
  const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
  bool dangling = false;
  if (statx(AT_FDCWD, nativePath.c_str(), 0, mask, &sx) != 0) {
    const int err = errno;
    // A link whose target is gone still takes up its name.
    if (err != ENOENT || statx(AT_FDCWD, nativePath.c_str(), AT_SYMLINK_NOFOLLOW, mask, &sx) != 0) {
      SetLastError(PathErrorFromErrno(err, nativePath));
      return false;
    }
    dangling = true;
  }
  out.dwFileAttributes = AttributesOf(nativePath, sx, dangling);
  const bool hasBirth = (sx.stx_mask & STATX_BTIME) != 0;
  out.ftCreationTime = FileTimeFromTimespec(ToTimespec(hasBirth ? sx.stx_btime : sx.stx_ctime));
  out.ftLastAccessTime = FileTimeFromTimespec(ToTimespec(sx.stx_atime));
  out.ftLastWriteTime = FileTimeFromTimespec(ToTimespec(sx.stx_mtime));
  const uint64_t size = S_ISDIR(sx.stx_mode) ? 0 : sx.stx_size;
  SplitSize(size, out.nFileSizeHigh, out.nFileSizeLow);
  return true;
}

}  // namespace amwin
