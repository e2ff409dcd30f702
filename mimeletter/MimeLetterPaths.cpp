// Path making for the whole message model (part folders, part files, nested-message folders): every name that
// comes from mail becomes a legal name in the folder it is meant for, and no two callers get the same name.
#include <array>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <unistd.h>

#include "family/propstore/amSemaphoreLock.h"
#include "family/propstore/amSharedSemaphore.h"
#include "family/kyr/FerrinFile.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/CZmlException.h"
#include "mimeletter/MimeLetterSettings.h"
#include "platform/win/NameChars.h"
#include "platform/afx/CFileException.h"
#include "platform/win/CodePage.h"
#include "platform/win/WinError.h"
#include "platform/win/WinFile.h"
#include "platform/win/Utf8.h"

namespace {

constexpr int kMaxRetries = 100;
// Paths are kept within these (as on the system this model was first written for): a file path below 256
// characters, a folder made without a unique number below 240. A short folder is cut in before position 230.
constexpr int kLongestPath = 256;
constexpr int kLongestFolderPath = 240;
constexpr int kLongestCut = 230;
constexpr int kNumberFolderLength = 6;  // "%5u" and '/'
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

const CStringW& NoText() {
  static const CStringW none;
  return none;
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

// How many characters of a name to keep so that name + "." + extension stays within the component limit (by
// whole characters).
int FittedLength(const CStringW& name, const CStringW& extension) {
  // ASCII takes a byte a character: the usual short name needs no conversion to know it fits.
  if (IsAscii(name) && IsAscii(extension) &&
      static_cast<size_t>(name.GetLength() + extension.GetLength()) + 6 <= kMaxComponentBytes) {
    return name.GetLength();
  }
  const size_t extensionBytes = amwin::ToUtf8(extension.GetStdString()).size() + 6;
  std::wstring_view cut = name.GetStdString();
  while (!cut.empty() && amwin::ToUtf8(cut).size() + extensionBytes > kMaxComponentBytes) cut.remove_suffix(1);
  return static_cast<int>(cut.size());
}

void AppendFitted(CStringW& path, const CStringW& name, const CStringW& extension) {
  path.Append(name.GetString(), FittedLength(name, extension));
}

// Creates the file empty, failing when anything of that name exists: the name is then this caller's. A folder
// that refuses the file for another reason leaves the name to the caller, whose own create reports it. With
// `keep` the new file stays open for reading and writing in *keep (else -1), saving the caller a second open.
bool Reserve(const CStringW& path, int* keep) {
  const int fd = ::open(amwin::NativePathText(path.GetStdString()).c_str(),
                        O_CREAT | O_EXCL | (keep != nullptr ? O_RDWR : O_WRONLY) | O_CLOEXEC, 0644);
  if (fd < 0) return errno != EEXIST;
  if (keep != nullptr) *keep = fd;
  else ::close(fd);
  return true;
}

// A new unique-number folder under `base` (made here, with a bounded number of tries) in which a file name of
// `nameLength` characters keeps the path below `limit`. Nothing here calls back into path making: a base too
// long for any such folder throws, and the caller keeps its part whole.
CStringW ShortFolder(LazyPathLock& lock, const CStringW& base, int nameLength, int limit) {
  for (int attempt = 0; attempt < kMaxRetries; ++attempt) {
    CStringW folder = base + UniqueNumber(lock, L"%5u");
    if (folder.GetLength() + 1 + nameLength >= limit) {
      throw CZmlException::CreateMsgException(0, L"Path too long below " + base);
    }
    if (!CreateDirectoryW(folder.GetString(), nullptr)) {
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
        if (error != ERROR_INVALID_NAME && error != ERROR_DIRECTORY && error != ERROR_ACCESS_DENIED) {
          throw CZmlException::CreateMsgException(0, L"Cannot create directory " + folder);
        }
        continue;
      }
    }
    return folder + L"/";
  }
  throw CZmlException::CreateMsgException(0, L"Cannot create directory below " + base);
}

}  // namespace

BOOL CMimeLetter2::isLegalChar(const CStringW& text) {
  if (text.IsEmpty()) return TRUE;
  // ASCII is in every ANSI code page: it is judged by a table; only other text is converted to see whether it
  // survives, and its characters asked whether Unicode counts them as letters (never the process's locale).
  static constexpr std::string_view kAllowed = "0123456789!@#$%^&()_-`~[]{}+. ";
  static constexpr auto kAsciiAllowed = [] {
    std::array<bool, 0x80> table{};
    for (const char c : kAllowed) table[static_cast<unsigned char>(c)] = true;
    for (char c = 'a'; c <= 'z'; ++c) table[static_cast<unsigned char>(c)] = true;
    for (char c = 'A'; c <= 'Z'; ++c) table[static_cast<unsigned char>(c)] = true;
    return table;
  }();
  const wchar_t* chars = text.GetString();
  const int length = text.GetLength();
  bool ascii = true;
  for (int i = 0; i < length; ++i) {
    const auto c = static_cast<uint32_t>(chars[i]);
    if (c >= 0x80) ascii = false;
    else if (!kAsciiAllowed[c]) return FALSE;
  }
  if (ascii) return TRUE;
  bool lossy = false;
  amwin::WideToNarrow(text.GetStdString(), CP_ACP, &lossy);
  if (lossy) return FALSE;
  for (int i = 0; i < length; ++i) {
    if (static_cast<uint32_t>(chars[i]) >= 0x80 && !namechars::IsLetter(chars[i])) return FALSE;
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
  return MakePath(folder, NoText(), third, name, extension, 1, &fd);
}

CStringW CMimeLetter2::MakePath(const CStringW& folderGiven, const CStringW& subFolder, const CStringW& third,
                                const CStringW& nameGiven, const CStringW& extension, int unique, int* keep) {
  LazyPathLock lock;
  // The path is built in one string: the folder, then the file name behind it.
  CStringW candidate;
  candidate.Preallocate(folderGiven.GetLength() + subFolder.GetLength() + nameGiven.GetLength() +
                        extension.GetLength() + 16);
  if (folderGiven.IsEmpty()) candidate += CurrentFolder();
  else candidate += folderGiven;
  if (candidate[candidate.GetLength() - 1] != L'/') candidate += L'/';
  const int folderArgumentLength = candidate.GetLength();  // the folder argument ends there
  if (!subFolder.IsEmpty()) {
    if (isLegalChar(subFolder)) AppendFitted(candidate, subFolder, NoText());
    else AppendFitted(candidate, UniqueNumber(lock, L"%5u"), NoText());
    candidate += L'/';
  }
  int folderLength = candidate.GetLength();
  int nameLength = 0;
  if (!nameGiven.IsEmpty()) {
    if (isLegalChar(nameGiven)) AppendFitted(candidate, nameGiven, extension);
    else AppendFitted(candidate, UniqueNumber(lock, L"%5u"), extension);
    nameLength = candidate.GetLength() - folderLength;
    if (!extension.IsEmpty() && isLegalChar(extension)) {
      candidate += L'.';
      candidate += extension;
    }
  } else if (unique) {
    candidate += UniqueNumber(lock, L"%5u");
  }
  const int limit = unique ? kLongestPath : kLongestFolderPath;
  if (candidate.GetLength() >= limit) {
    lock.Hold();
    CStringW fileName = candidate.Mid(folderLength);
    const int cut = candidate.Find(L'/', third.GetLength());
    // The short folder goes just under the first folder behind the third text, else directly under it.
    CStringW base = candidate.GetLength() > folderArgumentLength && cut >= 0 && cut < kLongestCut
                        ? candidate.Left(cut + 1)
                        : (third.IsEmpty() ? CurrentFolder() : third);
    if (base[base.GetLength() - 1] != L'/') base += L'/';
    // A name that does not fit even there is replaced by a number (its extension kept when that fits).
    if (base.GetLength() + kNumberFolderLength + fileName.GetLength() >= limit && !fileName.IsEmpty()) {
      fileName = UniqueNumber(lock, L"%5u");
      nameLength = fileName.GetLength();
      if (!extension.IsEmpty() && isLegalChar(extension) &&
          base.GetLength() + kNumberFolderLength + fileName.GetLength() + 1 + extension.GetLength() < limit) {
        fileName += L'.';
        fileName += extension;
      }
    }
    candidate = ShortFolder(lock, base, fileName.GetLength(), limit);
    folderLength = candidate.GetLength();
    candidate += fileName;
  }
  if (candidate.GetLength() == folderLength && !unique) return candidate;
  CStringW name;  // taken on the first retry, before the candidate changes
  for (int numbered = 0;; ++numbered) {
    // The exclusive create is the existence test (a folder of that name refuses it too).
    if (candidate.GetLength() <= 4096 && Reserve(candidate, keep)) return candidate;
    if (numbered >= kMaxRetries * 100) {
      throw CZmlException::CreateMsgException(0, L"Cannot create directory " + candidate);
    }
    lock.Hold();
    if (numbered == 0) name = candidate.Mid(folderLength, nameLength);
    CStringW next;
    next.Format(L"%s%4u", name.GetString(), mimeletter::NextUniqueNumber());
    // The first six carry the extension; a name without one gets no dot (Windows drops a trailing dot anyway).
    if (numbered < 6 && !extension.IsEmpty()) {
      next += L".";
      next += extension;
    }
    candidate.Truncate(folderLength);
    candidate += next;
  }
}

CStringW CMimeLetter2::MakeFolder(CStringW path, const CStringW& retryBase, const CStringW& third, bool makeParents,
                                  bool* made) {
  if (made != nullptr) *made = true;
  for (int attempt = 0;; ++attempt) {
    if (CreateDirectoryW(path.GetString(), nullptr)) return path;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
      if (made != nullptr) *made = false;
      return path;
    }
    if (error == ERROR_PATH_NOT_FOUND && makeParents && attempt == 0 && FerrinMakeDir(path.GetString())) return path;
    // Retrying ends: an unwritable location would refuse every new name as well.
    if ((error != ERROR_INVALID_NAME && error != ERROR_DIRECTORY && error != ERROR_ACCESS_DENIED) ||
        attempt >= kMaxRetries) {
      throw CZmlException::CreateMsgException(0, L"Cannot create directory " + path);
    }
    path = CreatePathString(retryBase, L"?", third, L"", L"", 0);
  }
}

CStringW CMimeLetter2::MakeChildFolder(const CStringW& parent, const CStringW& third, int& counter) {
  const CStringW base = !parent.IsEmpty() && parent[parent.GetLength() - 1] == L'/' ? parent : parent + L"/";
  for (int attempt = 0; attempt < kMaxRetries * 100; ++attempt) {
    CStringW name;
    name.Format(L"%d.dir", ++counter);
    CStringW path = CreatePathString(parent, name, third, L"", L"", 0);
    const bool moved = path != base + name + L"/";
    while (path.GetLength() > 1 && path[path.GetLength() - 1] == L'/') path.Truncate(path.GetLength() - 1);
    // A path too long came back as a new unique-number folder, made for this call.
    if (moved) return path;
    // Created here or not taken: a folder of that name (another part's, or one from mail) is never shared.
    if (CreateDirectoryW(path.GetString(), nullptr)) return path;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      throw CZmlException::CreateMsgException(0, L"Cannot create directory " + path);
    }
  }
  throw CZmlException::CreateMsgException(0, L"Cannot create a child folder in " + parent);
}
