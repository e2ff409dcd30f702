// Folder listing by Windows wildcard; see FindFile.h.
#include "platform/win/FindFile.h"

#include <dirent.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"

namespace {

// ---- wildcards ------------------------------------------------------------------------------------------

// The pattern elements of Windows' name matching: a literal, '*', and the DOS forms that the Win32 layer
// makes of '*' before a dot, of '?', and of a dot before a wildcard or at the end.
enum class Token { kLiteral, kStar, kDosStar, kDosQm, kDosDot };

struct Element {
  Token token;
  wchar_t ch;  // kLiteral only, upper case
};

wchar_t Upper(wchar_t c) { return static_cast<wchar_t>(u_toupper(static_cast<UChar32>(c))); }

std::vector<Element> Compile(std::wstring_view pattern) {
  std::vector<Element> out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const wchar_t c = pattern[i];
    const wchar_t next = i + 1 < pattern.size() ? pattern[i + 1] : L'\0';
    if (c == L'*') {
      out.push_back({next == L'.' ? Token::kDosStar : Token::kStar, 0});
    } else if (c == L'?') {
      out.push_back({Token::kDosQm, 0});
    } else if (c == L'.' && (next == L'?' || next == L'*' || next == L'\0')) {
      out.push_back({Token::kDosDot, 0});
    } else {
      out.push_back({Token::kLiteral, Upper(c)});
    }
  }
  return out;
}

// Advances the set of name positions reachable so far over one element.
std::vector<char> Step(const Element& e, const std::wstring& name, size_t lastDot, const std::vector<char>& at) {
  const size_t n = name.size();
  std::vector<char> next(n + 1, 0);
  for (size_t j = 0; j <= n; ++j) {
    if (!at[j]) continue;
    switch (e.token) {
      case Token::kLiteral:
        if (j < n && name[j] == e.ch) next[j + 1] = 1;
        break;
      case Token::kStar:
        std::fill(next.begin() + static_cast<ptrdiff_t>(j), next.end(), 1);
        break;
      case Token::kDosStar: {
        // Any run that does not pass the name's last dot.
        const size_t limit = lastDot != std::wstring::npos && lastDot >= j ? lastDot : n;
        std::fill(next.begin() + static_cast<ptrdiff_t>(j), next.begin() + static_cast<ptrdiff_t>(limit) + 1, 1);
        break;
      }
      case Token::kDosQm:
        next[j < n && name[j] != L'.' ? j + 1 : j] = 1;
        break;
      case Token::kDosDot:
        if (j < n && name[j] == L'.') next[j + 1] = 1;
        if (j == n) next[j] = 1;
        break;
    }
  }
  return next;
}

// ---- searches -------------------------------------------------------------------------------------------

// One search: the matching names of a folder in order, handed out one at a time.
class FindSearch {
 public:
  FindSearch(std::string folder, std::vector<std::string> names)
      : folder_(std::move(folder)), names_(std::move(names)) {}

  // The next entry that still exists; false at the end.
  bool Next(WIN32_FIND_DATAW& out) {
    const DWORD savedError = GetLastError();
    while (next_ < names_.size()) {
      const std::string& name = names_[next_++];
      WIN32_FILE_ATTRIBUTE_DATA data;
      if (!amwin::QueryAttributeData(folder_ + name, data)) continue;  // gone since the listing
      Fill(name, data, out);
      SetLastError(savedError);
      return true;
    }
    SetLastError(savedError);
    return false;
  }

 private:
  static void Fill(const std::string& name, const WIN32_FILE_ATTRIBUTE_DATA& data, WIN32_FIND_DATAW& out) {
    std::memset(&out, 0, sizeof out);
    out.dwFileAttributes = data.dwFileAttributes;
    out.ftCreationTime = data.ftCreationTime;
    out.ftLastAccessTime = data.ftLastAccessTime;
    out.ftLastWriteTime = data.ftLastWriteTime;
    out.nFileSizeHigh = data.nFileSizeHigh;
    out.nFileSizeLow = data.nFileSizeLow;
    const std::wstring wide = amwin::FromUtf8(name);
    const size_t len = std::min(wide.size(), static_cast<size_t>(MAX_PATH - 1));
    std::wmemcpy(out.cFileName, wide.data(), len);
  }

  std::string folder_;  // native, with a trailing '/' or empty for the current folder
  std::vector<std::string> names_;
  size_t next_ = 0;
};

// The open searches of the process. Handles are process-wide by nature; keeping them in a table lets a stale or
// made-up handle be refused rather than dereferenced.
class SearchTable {
 public:
  static SearchTable& Instance() {
    static SearchTable table;
    return table;
  }

  HANDLE Insert(std::shared_ptr<FindSearch> search) {
    const HANDLE h = search.get();
    std::lock_guard<std::mutex> lock(mutex_);
    searches_.emplace(h, std::move(search));
    return h;
  }

  std::shared_ptr<FindSearch> Find(HANDLE h) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = searches_.find(h);
    return it == searches_.end() ? nullptr : it->second;
  }

  bool Erase(HANDLE h) {
    std::shared_ptr<FindSearch> doomed;  // freed outside the lock
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = searches_.find(h);
    if (it == searches_.end()) return false;
    doomed = std::move(it->second);
    searches_.erase(it);
    return true;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<HANDLE, std::shared_ptr<FindSearch>> searches_;
};

// Owns an open folder stream.
class DirStream {
 public:
  explicit DirStream(const std::string& path) : dir_(opendir(path.c_str())) {}
  ~DirStream() {
    if (dir_ != nullptr) closedir(dir_);
  }
  DirStream(const DirStream&) = delete;
  DirStream& operator=(const DirStream&) = delete;
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

size_t LastSeparator(std::wstring_view path) {
  const size_t slash = path.rfind(L'/');
  const size_t backslash = path.rfind(L'\\');
  if (slash == std::wstring_view::npos) return backslash;
  if (backslash == std::wstring_view::npos) return slash;
  return std::max(slash, backslash);
}

// The names in `folder` that match `pattern`, sorted; false sets the last error.
bool ListMatches(const std::string& folder, std::wstring_view pattern, std::vector<std::string>& names) {
  DirStream dir(folder.empty() ? "." : folder);
  if (dir.get() == nullptr) {
    const int err = errno;
    SetLastError(err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND : amwin::WinErrorFromErrno(err));
    return false;
  }
  errno = 0;
  while (const dirent* entry = readdir(dir.get())) {
    if (amwin::MatchesWildcard(pattern, amwin::FromUtf8(entry->d_name))) names.emplace_back(entry->d_name);
  }
  if (errno != 0) {
    amwin::SetLastErrorFromErrno();
    return false;
  }
  std::sort(names.begin(), names.end());  // char_traits<char> compares as unsigned: UTF-8 byte order
  return true;
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData) {
  if (fileName == nullptr || findData == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::wstring_view path(fileName);
  const size_t sep = LastSeparator(path);
  const std::wstring_view folderPart = sep == std::wstring_view::npos ? std::wstring_view() : path.substr(0, sep + 1);
  const std::wstring_view pattern = sep == std::wstring_view::npos ? path : path.substr(sep + 1);
  const std::string folder = amwin::NativePath(folderPart);
  std::vector<std::string> names;
  if (!ListMatches(folder, pattern, names)) return INVALID_HANDLE_VALUE;
  auto search = std::make_shared<FindSearch>(folder, std::move(names));
  if (!search->Next(*findData)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return SearchTable::Instance().Insert(std::move(search));
}

BOOL FindNextFileW(HANDLE search, LPWIN32_FIND_DATAW findData) {
  const std::shared_ptr<FindSearch> s = SearchTable::Instance().Find(search);
  if (!s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (findData == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!s->Next(*findData)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

BOOL FindClose(HANDLE search) {
  if (!SearchTable::Instance().Erase(search)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

namespace amwin {

bool MatchesWildcard(std::wstring_view pattern, std::wstring_view name) {
  std::wstring upper(name);
  for (wchar_t& c : upper) c = Upper(c);
  const size_t lastDot = upper.rfind(L'.');
  std::vector<char> at(upper.size() + 1, 0);
  at[0] = 1;
  for (const Element& e : Compile(pattern)) {
    at = Step(e, upper, lastDot, at);
    if (std::find(at.begin(), at.end(), 1) == at.end()) return false;
  }
  return at[upper.size()] != 0;
}

}  // namespace amwin
