// Path making for the whole message model (part folders, part files, nested-message folders): every name that
// comes from mail becomes a legal name in the folder it is meant for, and no two callers get the same name.
#include <cerrno>
#include <cwctype>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

#include "family/propstore/amSemaphoreLock.h"
#include "family/propstore/amSharedSemaphore.h"
#include "family/kyr/FerrinFile.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/CZmlException.h"
#include "mimeletter/MimeLetterSettings.h"
#include "platform/afx/CFileException.h"
#include "platform/win/CodePage.h"
#include "platform/win/WinError.h"
#include "platform/win/WinFile.h"
#include "platform/win/Utf8.h"

namespace {

constexpr int kMaxRetries = 100;
// Longest file name component written (in UTF-8 bytes): Linux refuses more than 255.
constexpr size_t kMaxComponentBytes = 200;

// The path lock, taken on first need and held to the end of the call. A name that needs no unique number and
// no shorter folder is decided by its exclusive create alone, which no other process can take from us, so the
// common call (a legal name, free at once) does without the process-wide lock and its system calls.
class LazyPathLock {
 public:
  void Hold() {
    if (!m_lock) m_lock.emplace(mimeletter::PathSemaphore());
  }

 private:
  std::optional<amSemaphoreLock> m_lock;
};

CStringW UniqueNumber(LazyPathLock& lock, const wchar_t* format) {
  lock.Hold();
  CStringW text;
  text.Format(format, mimeletter::NextUniqueNumber());
  return text;
}

CStringW CurrentFolder() {
  wchar_t buffer[4096];
  const DWORD length = GetCurrentDirectoryW(4096, buffer);
  return length > 0 && length < 4096 ? CStringW(buffer) : CStringW(L".");
}

bool IsAscii(const CStringW& text) {
  for (const wchar_t c : text.GetStdString())
    if (static_cast<unsigned>(c) >= 0x80) return false;
  return true;
}

// Cuts a name so that name + "." + extension stays within the component limit (by whole characters).
CStringW FitName(CStringW name, const CStringW& extension) {
  // ASCII takes a byte a character: the usual short name needs no conversion to know it fits.
  if (IsAscii(name) && IsAscii(extension) &&
      static_cast<size_t>(name.GetLength() + extension.GetLength()) + 6 <= kMaxComponentBytes) {
    return name;
  }
  CStringW cut = std::move(name);
  const size_t extensionBytes = amwin::ToUtf8(extension.GetStdString()).size() + 6;
  while (!cut.IsEmpty() && amwin::ToUtf8(cut.GetStdString()).size() + extensionBytes > kMaxComponentBytes) {
    cut.Truncate(cut.GetLength() - 1);
  }
  return cut;
}

// Creates the file empty, failing when anything of that name exists: the name is then this caller's. A folder
// that refuses the file for another reason leaves the name to the caller, whose own create reports it. With
// `keep` the new file stays open for reading and writing in *keep (else -1), saving the caller a second open.
bool Reserve(const CStringW& path, int* keep) {
  const int fd = ::open(amwin::NativePath(path.GetStdString()).c_str(),
                        O_CREAT | O_EXCL | (keep != nullptr ? O_RDWR : O_WRONLY) | O_CLOEXEC, 0644);
  if (fd < 0) return errno != EEXIST;
  if (keep != nullptr) *keep = fd;
  else ::close(fd);
  return true;
}

}  // namespace

BOOL CMimeLetter2::isLegalChar(const CStringW& text) {
  if (text.IsEmpty()) return TRUE;
  // ASCII is in every ANSI code page; only other text is converted to see whether it survives.
  const wchar_t* chars = text.GetString();
  const int length = text.GetLength();
  bool ascii = true;
  for (int i = 0; i < length && ascii; ++i) ascii = static_cast<unsigned>(chars[i]) < 0x80;
  if (!ascii) {
    bool lossy = false;
    amwin::WideToNarrow(text.GetStdString(), CP_ACP, &lossy);
    if (lossy) return FALSE;
  }
  static const wchar_t kAllowed[] = L"0123456789!@#$%^&()_-`~[]{}+. ";
  for (int i = 0; i < length; ++i) {
    const wchar_t c = chars[i];
    if (std::iswalpha(static_cast<wint_t>(c))) continue;
    if (c == 0 || std::wcschr(kAllowed, c) == nullptr) return FALSE;
  }
  return TRUE;
}

CStringW CMimeLetter2::CreatePathString(const CStringW& folder, const CStringW& subFolder, const CStringW& third,
                                        const CStringW& name, const CStringW& extension, int unique) {
  return MakePath(folder, subFolder, third, name, extension, unique, nullptr);
}

CStringW CMimeLetter2::CreatePathFile(const CStringW& folder, const CStringW& third, const CStringW& name,
                                      const CStringW& extension, int& fd) {
  fd = -1;
  return MakePath(folder, L"", third, name, extension, 1, &fd);
}

CStringW CMimeLetter2::MakePath(const CStringW& folderGiven, const CStringW& subFolder, const CStringW& third,
                                const CStringW& nameGiven, const CStringW& extension, int unique, int* keep) {
  LazyPathLock lock;
  CStringW folder = folderGiven.IsEmpty() ? CurrentFolder() : folderGiven;
  if (folder[folder.GetLength() - 1] != L'/') folder += L'/';
  const int folderArgumentLength = folder.GetLength();  // the folder argument ends there
  if (!subFolder.IsEmpty()) {
    folder += FitName(isLegalChar(subFolder) ? subFolder : UniqueNumber(lock, L"%5u"), L"");
    folder += L'/';
  }
  CStringW name;
  CStringW fileName;
  if (!nameGiven.IsEmpty()) {
    name = FitName(isLegalChar(nameGiven) ? nameGiven : UniqueNumber(lock, L"%5u"), extension);
    fileName = name;
    if (!extension.IsEmpty() && isLegalChar(extension)) {
      fileName += L'.';
      fileName += extension;
    }
  } else if (unique) {
    fileName = UniqueNumber(lock, L"%5u");
  }
  CStringW candidate = folder + fileName;
  if (candidate.GetLength() >= 256 || (!unique && candidate.GetLength() >= 240)) {
    lock.Hold();
    const CStringW folderArgument = folder.Left(folderArgumentLength);
    const int cut = candidate.Find(L'/', third.GetLength());
    CStringW shortFolder;
    if (candidate.GetLength() > folderArgument.GetLength() && cut >= 0 && cut < 230) {
      shortFolder = CreatePathString(candidate.Left(cut + 1), L"?", third, L"", L"", 0);
    } else {
      shortFolder = CreatePathString(third, L"?", third, L"", L"", 0);
    }
    folder = MakeFolder(shortFolder, folderArgument, third, false);
    if (folder[folder.GetLength() - 1] != L'/') folder += L'/';
    candidate = folder + fileName;
  }
  if (fileName.IsEmpty() && !unique) return folder;
  for (int numbered = 0;; ++numbered) {
    // The exclusive create is the existence test (a folder of that name refuses it too).
    if (candidate.GetLength() <= 4096 && Reserve(candidate, keep)) return candidate;
    if (numbered >= kMaxRetries * 100) {
      throw CZmlException::CreateMsgException(0, L"Cannot create directory " + candidate);
    }
    lock.Hold();
    CStringW next;
    next.Format(L"%s%4u", name.GetString(), mimeletter::NextUniqueNumber());
    next += L".";
    if (numbered < 6) next += extension;
    candidate = folder + next;
  }
}

CStringW CMimeLetter2::MakeFolder(CStringW path, const CStringW& retryBase, const CStringW& third, bool makeParents) {
  for (int attempt = 0;; ++attempt) {
    if (CreateDirectoryW(path.GetString(), nullptr)) return path;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return path;
    if (error == ERROR_PATH_NOT_FOUND && makeParents && attempt == 0 && FerrinMakeDir(path.GetString())) return path;
    // Retrying ends: an unwritable location would refuse every new name as well.
    if ((error != ERROR_INVALID_NAME && error != ERROR_DIRECTORY && error != ERROR_ACCESS_DENIED) ||
        attempt >= kMaxRetries) {
      throw CZmlException::CreateMsgException(0, L"Cannot create directory " + path);
    }
    path = CreatePathString(retryBase, L"?", third, L"", L"", 0);
  }
}
