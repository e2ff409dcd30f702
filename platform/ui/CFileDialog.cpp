// File dialogs: the request from OPENFILENAME, the answer from a hook or the display, and the dialog's own
// checks of the chosen path.
#include "platform/ui/CFileDialog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "platform/ui/AfxWin.h"
#include "platform/win/ErrorTrace.h"
#include "platform/win/Utf8.h"

IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

namespace amui {
namespace {

// A function-local static, built on first use, so the hook exists before any caller sets it.
FileDialogHook& Hook() {
  static FileDialogHook hook;
  return hook;
}

// Consulted only when no hook is set.
DisplayFileDialog g_display = nullptr;

bool IsFile(const std::wstring& path) {
  struct stat st {};
  return ::stat(amwin::ToUtf8(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsFolder(const std::wstring& path) {
  struct stat st {};
  return ::stat(amwin::ToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::wstring CurrentFolder() {
  char buffer[PATH_MAX];
  // If getcwd fails, the root folder is used.
  return ::getcwd(buffer, sizeof buffer) != nullptr ? amwin::FromUtf8(buffer) : std::wstring(L"/");
}

// Gives the index just after the last slash: "/a/b.txt" gives 3, and no slash gives 0.
size_t NameStart(const std::wstring& path) {
  size_t slash = path.find_last_of(L'/');
  return slash == std::wstring::npos ? 0 : slash + 1;
}

// The path the dialog returns for what was chosen: in the folder when relative, with the default extension
// when the name has none.
std::wstring Complete(const FileDialogRequest& request, const std::wstring& chosen) {
  // With folder "/home/x", chosen "notes" and defaultExt "txt", the result is "/home/x/notes.txt".
  // A name that already has a dot keeps it as is.
  std::wstring path = chosen;
  if (path.empty() || path[0] != L'/') {
    std::wstring folder = request.folder.empty() ? CurrentFolder() : request.folder;
    if (!folder.empty() && folder.back() != L'/') folder += L'/';
    path = folder + path;
  }
  std::wstring name = path.substr(NameStart(path));
  if (!request.defaultExt.empty() && !name.empty() && name.find(L'.') == std::wstring::npos) {
    path += L"." + request.defaultExt;
  }
  return path;
}

// What the dialog refuses; true to take the path.
bool Acceptable(const FileDialogRequest& request, const std::wstring& path) {
  // The folder part keeps its trailing slash. The checks run in order: folder, then the existing
  // file for open, then the overwrite prompt for save. A false result makes DoModal ask again.
  std::wstring folder = path.substr(0, NameStart(path));
  std::wstring title = request.title.empty() ? (request.open ? L"Open" : L"Save As") : request.title;
  if ((request.flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !folder.empty() && !IsFolder(folder)) {
    MessageBoxW(request.owner, (path + L"\nPath does not exist.\nCheck the path and try again.").c_str(),
                title.c_str(), MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  if (request.open && (request.flags & OFN_FILEMUSTEXIST) && !IsFile(path)) {
    MessageBoxW(request.owner, (path + L"\nFile not found.\nCheck the file name and try again.").c_str(),
                title.c_str(), MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  if (!request.open && (request.flags & OFN_OVERWRITEPROMPT) && IsFile(path)) {
    std::wstring text = path.substr(NameStart(path)) + L" already exists.\nDo you want to replace it?";
    // Answering No rejects the path, so the user is asked for another.
    return MessageBoxW(request.owner, text.c_str(), title.c_str(), MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
  }
  return true;
}

}  // namespace

// The previous hook is returned so the caller can put it back.
FileDialogHook SetFileDialogHook(FileDialogHook hook) {
  FileDialogHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

void SetDisplayFileDialog(DisplayFileDialog show) { g_display = show; }

std::vector<std::pair<std::wstring, std::wstring>> ParseFileFilter(const wchar_t* filter, wchar_t separator) {
  std::vector<std::pair<std::wstring, std::wstring>> pairs;
  if (filter == nullptr) return pairs;
  const wchar_t* p = filter;
  std::vector<std::wstring> parts;
  // A NUL-separated list ends at an empty part; a '|' list at its terminating NUL or at an empty part.
  while (*p != L'\0') {
    const wchar_t* end = p;
    while (*end != L'\0' && *end != separator) ++end;
    parts.emplace_back(p, end);
    // In '|' mode a NUL ends the list right after its last part. In NUL mode the loop ends only
    // when the next part is empty.
    if (*end == L'\0' && separator != L'\0') break;
    p = end + 1;
  }
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (!parts[i + 1].empty()) pairs.emplace_back(parts[i], parts[i + 1]);
  }
  return pairs;
}

}  // namespace amui

// The filter and default extension are kept in members so the pointers in m_ofn stay valid for the
// dialog's lifetime. Each '|' becomes NUL, and an extra NUL ends the list.
CFileDialog::CFileDialog(BOOL openFileDialog, LPCTSTR defaultExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter,
                         CWnd* parent, DWORD, BOOL)
    : m_ofn{}, m_bOpenFileDialog(openFileDialog), m_szFileName{} {
  m_pParentWnd = parent;
  m_ofn.lStructSize = sizeof(m_ofn);
  m_ofn.lpstrFile = m_szFileName;
  m_ofn.nMaxFile = 260;
  m_ofn.Flags = flags | OFN_ENABLESIZING | OFN_EXPLORER;
  m_ofn.nFilterIndex = 1;
  if (defaultExt != nullptr) {
    m_defExt = defaultExt;
    m_ofn.lpstrDefExt = m_defExt.c_str();
  }
  if (fileName != nullptr) {
    // At most 259 characters are copied, and the zeroed buffer keeps the terminator that nMaxFile
    // 260 expects.
    wcsncpy(m_szFileName, fileName, 259);
  }
  if (filter != nullptr) {
    m_filter = filter;
    std::replace(m_filter.begin(), m_filter.end(), L'|', L'\0');
    m_filter.push_back(L'\0');
    m_ofn.lpstrFilter = m_filter.c_str();
  }
}

CFileDialog::~CFileDialog() = default;

INT_PTR CFileDialog::DoModal() {
  amui::FileDialogRequest request;
  // The owner is taken from m_ofn first, then from the parent object, then from the active window.
  request.owner = m_ofn.hwndOwner != nullptr ? m_ofn.hwndOwner
                  : m_pParentWnd != nullptr  ? m_pParentWnd->m_hWnd
                                             : ::GetActiveWindow();
  request.open = m_bOpenFileDialog != FALSE;
  request.title = m_ofn.lpstrTitle != nullptr ? m_ofn.lpstrTitle : L"";
  request.filters = amui::ParseFileFilter(m_ofn.lpstrFilter, L'\0');
  request.filterIndex = m_ofn.nFilterIndex == 0 ? 1 : static_cast<int>(m_ofn.nFilterIndex);
  std::wstring initial = m_ofn.lpstrFile != nullptr ? m_ofn.lpstrFile : L"";
  // A slash in the initial file splits it into folder and name. lpstrInitialDir is used only when
  // there is no slash.
  size_t slash = initial.find_last_of(L'/');
  if (slash != std::wstring::npos) {
    request.folder = initial.substr(0, slash + 1);
    initial = initial.substr(slash + 1);
  } else if (m_ofn.lpstrInitialDir != nullptr) {
    request.folder = m_ofn.lpstrInitialDir;
  }
  request.fileName = initial;
  request.defaultExt = m_ofn.lpstrDefExt != nullptr ? m_ofn.lpstrDefExt : L"";
  request.flags = m_ofn.Flags;
  // Each path the dialog refuses shows the request again; only a cancelled answer leaves with
  // IDCANCEL.
  for (;;) {
    amui::FileDialogAnswer answer;
    if (amui::Hook()) {
      answer = amui::Hook()(request);
    } else if (amui::g_display != nullptr) {
      answer = amui::g_display(request);
    } else {
      amwin::TraceError(L"CFileDialog::DoModal without a display\n");
    }
    if (!answer.ok) return IDCANCEL;
    std::wstring path = amui::Complete(request, answer.path);
    if (!amui::Acceptable(request, path)) continue;
    if (m_ofn.lpstrFile != nullptr && m_ofn.nMaxFile > 0) {
      // The path is cut to nMaxFile-1 characters so the terminator fits.
      size_t n = std::min<size_t>(path.size(), m_ofn.nMaxFile - 1);
      std::copy_n(path.begin(), n, m_ofn.lpstrFile);
      m_ofn.lpstrFile[n] = L'\0';
    }
    m_ofn.nFilterIndex = static_cast<DWORD>(answer.filterIndex);
    size_t name = amui::NameStart(path);
    size_t dot = path.find_last_of(L'.');
    m_ofn.nFileOffset = static_cast<WORD>(name);
    // For "/tmp/a.txt", nFileOffset is 5 and nFileExtension is 7. A dot that sits in a folder name
    // gives 0.
    m_ofn.nFileExtension = static_cast<WORD>(dot != std::wstring::npos && dot > name ? dot + 1 : 0);
    return IDOK;
  }
}

CString CFileDialog::GetPathName() const { return m_ofn.lpstrFile != nullptr ? CString(m_ofn.lpstrFile) : CString(); }

CString CFileDialog::GetFileName() const {
  std::wstring path = GetPathName().GetString();
  return CString(path.substr(amui::NameStart(path)).c_str());
}

CString CFileDialog::GetFileExt() const {
  std::wstring name = GetFileName().GetString();
  size_t dot = name.find_last_of(L'.');
  return dot == std::wstring::npos ? CString() : CString(name.substr(dot + 1).c_str());
}

CString CFileDialog::GetFileTitle() const {
  std::wstring name = GetFileName().GetString();
  size_t dot = name.find_last_of(L'.');
  // With no dot, substr with npos returns the whole name.
  return CString(name.substr(0, dot).c_str());
}

CString CFileDialog::GetFolderPath() const {
  std::wstring path = GetPathName().GetString();
  size_t name = amui::NameStart(path);
  // The trailing slash is dropped, as in "/home/a.txt" giving "/home". A file at root keeps "/".
  return CString(path.substr(0, name > 1 ? name - 1 : name).c_str());
}
