// File and folder helpers over the platform's Windows-semantics file calls.
#include "family/kyr/FerrinFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/resources/SystemMessages.h"
#include "platform/win/Guid.h"
#include "platform/win/WinError.h"
#include "platform/win/WinFile.h"

namespace {

// "name(1).ext" up to this number, then names made unique by a GUID.
constexpr int kMaxNumberedVariants = 9999;
// After the numbered variants, this many GUID-named tries are made before the search gives up with
// ERROR_FILE_EXISTS.
constexpr int kMaxGuidVariants = 16;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Falls back to "Error <code>" when the system has no text, and strips trailing CR, LF and blanks
// so the text can sit inside a sentence.
std::wstring ErrorText(DWORD code) {
  const wchar_t* text = amres::SystemMessageText(code);
  std::wstring out = text != nullptr ? text : L"Error " + std::to_wstring(code);
  while (!out.empty() && (out.back() == L'\r' || out.back() == L'\n' || out.back() == L' ')) out.pop_back();
  return out;
}

// Creates every missing folder of `folder`, each 0750 (queue folders hold mail: owner and group only).
void MakeFolders(const std::filesystem::path& folder, std::error_code& ec) {
  // Builds the path one component at a time and creates each prefix. An existing one (EEXIST) is
  // fine. Any other failure is stored in ec while the loop goes on, so ec ends up holding the last
  // such error.
  std::filesystem::path partial;
  for (const std::filesystem::path& part : folder) {
    partial /= part;
    if (mkdir(partial.c_str(), 0750) != 0 && errno != EEXIST) ec = std::error_code(errno, std::generic_category());
  }
}

// The outcome for one candidate: held by something else, free (and created when reserving), or an
// error that stops the search.
enum class Claim { kTaken, kOurs, kFailed };

// Creates `path` exclusively: a folder or an empty file. False with errno set when it could not.
bool CreateExclusive(const std::string& path, bool folder) {
  // The requested modes are reduced by the process umask. O_EXCL makes the open fail with EEXIST
  // when the name exists, which makes the reservation atomic.
  if (folder) return mkdir(path.c_str(), 0777) == 0;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Whether `candidate` is free, and with `reserve` takes it (a folder when `folder`, else an empty file).
Claim ClaimName(const std::wstring& candidate, bool reserve, bool folder) {
  const std::string path = amwin::NativePath(candidate);
  if (reserve) {
    if (CreateExclusive(path, folder)) return Claim::kOurs;
    // Any other errno is a real failure and falls through to be reported below.
    if (errno == EEXIST) return Claim::kTaken;
  } else {
    struct stat st{};
    if (lstat(path.c_str(), &st) == 0) return Claim::kTaken;  // a dangling link holds its name too
    // ENOTDIR means a parent component is not a folder, so nothing of that name can exist and the
    // candidate is reported free.
    if (errno == ENOENT || errno == ENOTDIR) return Claim::kOurs;
  }
  // The last error is set from errno, so FerrinChangeFileIfExist can return empty with the cause
  // available.
  SetLastError(amwin::PathErrorFromErrno(errno, path));
  return Claim::kFailed;
}

std::wstring Variant(const std::wstring& folder, const std::wstring& name, const std::wstring& ext, int n) {
  // For folder "/q/", name "mail", extension ".txt" and n 3 this gives "/q/mail(3).txt". From n
  // 10000 on, a fresh GUID takes the number's place.
  if (n <= kMaxNumberedVariants) return folder + name + L"(" + std::to_wstring(n) + L")" + ext;
  GUID guid{};
  CoCreateGuid(&guid);
  return folder + name + L"(" + amwin::FormatGuid(guid, false) + L")" + ext;
}

}  // namespace

void FerrinSplitFile(LPCWSTR path, std::wstring& folder, std::wstring& name, std::wstring& extension) {
  folder.clear();
  name.clear();
  extension.clear();
  if (path == nullptr) return;
  const std::wstring_view p(path);
  // Either separator counts, and the folder keeps it, so "a\b/c.txt" splits into "a\b/", "c" and
  // ".txt".
  const size_t sep = p.find_last_of(L"\\/");
  const size_t start = sep == std::wstring_view::npos ? 0 : sep + 1;
  folder = p.substr(0, start);
  const std::wstring_view file = p.substr(start);
  const size_t dot = file.rfind(L'.');
  // With no dot, a leading dot, or a name made only of dots, everything stays in the name, so
  // ".profile" and ".." have no extension. "a." gets the extension ".".
  if (dot == std::wstring_view::npos || dot == 0 || file.find_first_not_of(L'.') == std::wstring_view::npos) {
    name = file;
    return;
  }
  name = file.substr(0, dot);
  extension = file.substr(dot);
}

BOOL FerrinMoveFile(LPCWSTR from, LPCWSTR to) {
  std::wstring ignored;
  // Passes no flags, so an existing target is not replaced.
  return FerrinMoveFile(from, to, ignored, 0);
}

BOOL FerrinMoveFile(LPCWSTR from, LPCWSTR to, std::wstring& errorText, DWORD flags) {
  errorText.clear();
  // MOVEFILE_COPY_ALLOWED is always added, so a move across file systems falls back to copying and
  // then removing the source.
  if (MoveFileExW(from, to, flags | MOVEFILE_COPY_ALLOWED)) return TRUE;
  const DWORD error = GetLastError();
  errorText = ErrorText(error);
  // The move's code is set again after the text lookup, so the caller sees it whatever that lookup
  // did to the last error.
  SetLastError(error);
  return FALSE;
}

BOOL FerrinCopyFile(LPCWSTR from, LPCWSTR to, BOOL failIfExists) { return CopyFileW(from, to, failIfExists); }

std::wstring FerrinChangeFileIfExist(LPCWSTR path, bool reserve) {
  if (path == nullptr || *path == L'\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::wstring();
  }
  std::wstring base(path);
  std::wstring trailing;
  // Trailing separators are removed and kept, so the split sees the last name; a one-character
  // path such as "/" stays whole. For example, "q/out//" gives base "q/out" and trailing "//".
  while (base.size() > 1 && IsSeparator(base.back())) {
    trailing.insert(trailing.begin(), base.back());
    base.pop_back();
  }
  // A trailing separator marks a folder request, which decides what reserving creates.
  const bool folder = !trailing.empty();
  std::wstring dir, name, ext;
  FerrinSplitFile(base.c_str(), dir, name, ext);
  // n 0 tries the path itself, 1 to 9999 the numbered names and the next 16 the GUID names. A
  // taken name moves on to the next candidate, and an error ends the search at once.
  for (int n = 0; n <= kMaxNumberedVariants + kMaxGuidVariants; ++n) {
    const std::wstring candidate = n == 0 ? base : Variant(dir, name, ext, n);
    switch (ClaimName(candidate, reserve, folder)) {
      case Claim::kOurs:
        // The separators removed earlier are put back on the returned name.
        return candidate + trailing;
      case Claim::kTaken:
        break;
      case Claim::kFailed:
        return std::wstring();
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return std::wstring();
}

std::wstring FerrinGetShortPath(LPCWSTR path) { return path == nullptr ? std::wstring() : std::wstring(path); }

bool MakeShorterIfExceedMaxLen(std::wstring& path) {
  const std::string native = amwin::NativePath(path);
  // PATH_MAX includes the terminating NUL, hence the + 1.
  if (native.size() + 1 > PATH_MAX) return false;
  size_t start = 0;
  // Measures each '/'-separated component; the loop ends when start passes size(). For "/a/bc" the
  // lengths measured are 0, 1 and 2.
  while (start <= native.size()) {
    size_t end = native.find('/', start);
    if (end == std::string::npos) end = native.size();
    // NAME_MAX limits the bytes of each single component.
    if (end - start > NAME_MAX) return false;
    start = end + 1;
  }
  return true;
}

BOOL FerrinMakeDir(LPCWSTR path) {
  std::wstring ignored;
  return FerrinMakeDir(path, ignored);
}

BOOL FerrinMakeDir(LPCWSTR path, std::wstring& errorText) {
  errorText.clear();
  DWORD error = ERROR_SUCCESS;
  if (path == nullptr || *path == L'\0') {
    error = ERROR_INVALID_PARAMETER;
  } else {
    const std::filesystem::path folder(amwin::NativePath(path));
    std::error_code ec;
    // An existing folder succeeds without touching anything.
    if (std::filesystem::is_directory(folder, ec)) return TRUE;
    // ec keeps the last mkdir error, which feeds the message if the folder still does not exist
    // afterwards.
    MakeFolders(folder, ec);
    std::error_code unseen;  // a folder this user may not look into is no folder to it
    if (std::filesystem::is_directory(folder, unseen)) return TRUE;
    std::error_code ignored;
    // symlink_status does not follow links, so a file or a dangling link in the way counts as
    // present.
    if (std::filesystem::exists(std::filesystem::symlink_status(folder, ignored))) {
      error = ERROR_ALREADY_EXISTS;  // a file of that name, as CreateDirectory says
    } else {
      // With no recorded mkdir error, the failure is reported as a missing path.
      error = ec ? amwin::PathErrorFromErrno(ec.value(), folder.string()) : ERROR_PATH_NOT_FOUND;
    }
  }
  // The text and the last error both describe the same code.
  errorText = ErrorText(error);
  SetLastError(error);
  return FALSE;
}
