// CFileFind over FindFirstFileW/FindNextFileW, one entry ahead so that FindNextFile can tell the last.
#include "platform/afx/CFileFind.h"

#include <string>

#include "platform/afx/CException.h"
#include "platform/win/WinError.h"

// Runs a FindFirstFileW/FindNextFileW search one entry ahead: FindFile stores the first match in
// m_pNextInfo, and each FindNextFile swaps it into m_pFoundInfo and reads the following entry, so
// a FALSE return still leaves a readable current entry. The two buffers trade places rather than
// being copied, and m_pNextInfo becomes null once the search runs dry. Accessors read the current
// entry through Found, which throws until FindNextFile has run once; GetFilePath joins the entry's
// name with the absolute folder worked out at FindFile.
IMPLEMENT_DYNAMIC(CFileFind, CObject)

namespace {

// The folder part of a pattern made absolute, without a trailing separator ("/" stays "/").
CString RootOf(LPCTSTR pattern) {
  std::wstring text(pattern);
  size_t cut = text.find_last_of(L"/\\");
  std::wstring folder = cut == std::wstring::npos ? std::wstring(L".") : text.substr(0, cut == 0 ? 1 : cut);
  DWORD needed = GetFullPathNameW(folder.c_str(), 0, nullptr, nullptr);
  // When the size query fails, the folder text is kept unresolved.
  if (needed == 0) {
    return CString(folder.c_str());
  }
  std::wstring full(needed, L'\0');
  DWORD length = GetFullPathNameW(folder.c_str(), needed, full.data(), nullptr);
  // The second call returns the length without the terminator when it fits; 0 or a larger size
  // leaves an empty root.
  full.resize(length < needed ? length : 0);
  // Trailing slashes go, but a lone "/" stays so that the root is never empty for the file system
  // root.
  while (full.size() > 1 && full.back() == L'/') {
    full.pop_back();
  }
  return CString(full.c_str());
}

// Always reports success; any check of the time value is left to CTime.
BOOL TimeOf(const FILETIME& ft, CTime& refTime) {
  refTime = CTime(ft);
  return TRUE;
}

}  // namespace

CFileFind::CFileFind() : m_hContext(nullptr) {}

CFileFind::~CFileFind() { Close(); }

void CFileFind::Close() {
  m_pFoundInfo.reset();
  m_pNextInfo.reset();
  if (m_hContext != nullptr) {
    FindClose(m_hContext);
    m_hContext = nullptr;
  }
  m_strRoot.Empty();
}

BOOL CFileFind::FindFile(LPCTSTR pstrName, DWORD) {
  // Closing first lets the same object run a new search without keeping the earlier handle or
  // entries.
  Close();
  if (pstrName == nullptr) {
    pstrName = L"*.*";
  }
  auto next = std::make_unique<WIN32_FIND_DATAW>();
  HANDLE hContext = FindFirstFileW(pstrName, next.get());
  if (hContext == INVALID_HANDLE_VALUE) {
    // The object stays closed on failure, so GetRoot and the entry accessors throw afterwards.
    return FALSE;  // the last error tells why
  }
  m_hContext = hContext;
  m_pNextInfo = std::move(next);
  m_strRoot = RootOf(pstrName);
  return TRUE;
}

BOOL CFileFind::FindNextFile() {
  // Covers both a search never started and one already exhausted; after the last entry each call
  // reports ERROR_NO_MORE_FILES without touching the handle.
  if (m_hContext == nullptr || m_pNextInfo == nullptr) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  // Only the first call allocates; later ones reuse the previous current buffer, which the swap
  // turns into the target for the next read.
  if (m_pFoundInfo == nullptr) {
    m_pFoundInfo = std::make_unique<WIN32_FIND_DATAW>();
  }
  m_pFoundInfo.swap(m_pNextInfo);
  if (FindNextFileW(m_hContext, m_pNextInfo.get())) {
    return TRUE;
  }
  // The handle stays open until Close, and the null look-ahead makes later calls stop at the first
  // check.
  m_pNextInfo.reset();  // the entry now found is the last
  return FALSE;
}

const WIN32_FIND_DATAW& CFileFind::Found() const {
  if (m_pFoundInfo == nullptr) {
    AfxThrowInvalidArgException();
  }
  return *m_pFoundInfo;
}

ULONGLONG CFileFind::GetLength() const {
  const WIN32_FIND_DATAW& found = Found();
  // A high part of 1 and a low part of 16 give 4294967312 bytes.
  return (static_cast<ULONGLONG>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
}

CString CFileFind::GetFileName() const { return CString(Found().cFileName); }

CString CFileFind::GetFilePath() const {
  CString name = GetFileName();
  // A root of "/" already ends in a separator, so adding another would give "//name".
  if (!m_strRoot.IsEmpty() && m_strRoot[m_strRoot.GetLength() - 1] == L'/') {
    return m_strRoot + name;
  }
  return m_strRoot + L"/" + name;
}

CString CFileFind::GetFileTitle() const {
  CString name = GetFileName();
  // The last dot counts: "a.tar.gz" gives "a.tar", "readme" stays whole, and ".profile" gives an
  // empty title.
  int dot = name.ReverseFind(L'.');
  return dot < 0 ? name : name.Left(dot);
}

CString CFileFind::GetFileURL() const { return CString(L"file://") + GetFilePath(); }

CString CFileFind::GetRoot() const {
  // This checks the search handle, not the current entry, so the root is readable straight after
  // FindFile.
  if (m_hContext == nullptr) {
    AfxThrowInvalidArgException();
  }
  return m_strRoot;
}

BOOL CFileFind::GetLastWriteTime(FILETIME* pTimeStamp) const {
  if (pTimeStamp == nullptr) {
    AfxThrowInvalidArgException();
  }
  *pTimeStamp = Found().ftLastWriteTime;
  return TRUE;
}

BOOL CFileFind::GetLastAccessTime(FILETIME* pTimeStamp) const {
  if (pTimeStamp == nullptr) {
    AfxThrowInvalidArgException();
  }
  *pTimeStamp = Found().ftLastAccessTime;
  return TRUE;
}

BOOL CFileFind::GetCreationTime(FILETIME* pTimeStamp) const {
  if (pTimeStamp == nullptr) {
    AfxThrowInvalidArgException();
  }
  *pTimeStamp = Found().ftCreationTime;
  return TRUE;
}

BOOL CFileFind::GetLastWriteTime(CTime& refTime) const { return TimeOf(Found().ftLastWriteTime, refTime); }

BOOL CFileFind::GetLastAccessTime(CTime& refTime) const { return TimeOf(Found().ftLastAccessTime, refTime); }

BOOL CFileFind::GetCreationTime(CTime& refTime) const { return TimeOf(Found().ftCreationTime, refTime); }

// Any one of the mask bits is enough, so a mask of several bits is an either-or test.
BOOL CFileFind::MatchesMask(DWORD dwMask) const { return (Found().dwFileAttributes & dwMask) != 0; }

BOOL CFileFind::IsDots() const {
  const WIN32_FIND_DATAW& found = Found();
  // Only directories named "." or ".." count; a plain file named "." does not.
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return FALSE;
  }
  const wchar_t* name = found.cFileName;
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}
