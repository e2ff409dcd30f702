// The folder browser of the settings pages.
#include "monitor/core/CFolderDialog.h"

#include "monitor/core/CFolderPickerDlg.h"
#include "platform/ui/CWnd.h"

namespace {

// What the shell made of a chosen item: a file-system path is absolute; anything else has none.
bool PathFromItem(const CString& item, WCHAR* buffer, size_t size) {
  // Accepts only a non-empty absolute path that fits with its terminator: with size 260, a
  // 259-character path passes and a 260-character one fails.
  if (item.IsEmpty() || item[0] != L'/' || static_cast<size_t>(item.GetLength()) >= size) return false;
  wcsncpy(buffer, item.GetString(), size - 1);
  // The terminator is written explicitly at the buffer's last element.
  buffer[size - 1] = L'\0';
  return true;
}

}  // namespace

CFolderDialog::CFolderDialog(LPCWSTR initialFolder, UINT flags, CWnd* owner)
    : m_strInitialFolderName(initialFolder != nullptr ? initialFolder : L"") {
  m_bi.hwndOwner = owner != nullptr ? owner->GetSafeHwnd() : nullptr;
  m_bi.pszDisplayName = m_szDisplayName;
  m_bi.lpszTitle = L"Current Selection";
  m_bi.ulFlags = flags | BIF_STATUSTEXT;
  m_bi.lpfn = BrowseCallbackProc;
  // The static callback gets this object back through lParam, so the object must outlive the
  // picker.
  m_bi.lParam = reinterpret_cast<LPARAM>(this);
}

void CFolderDialog::SetTitle(const CString& title) {
  m_strTitle = title;
  // lpszTitle points into m_strTitle's buffer, so the title must stay set until DoModal runs.
  m_bi.lpszTitle = m_strTitle.GetString();
}

INT_PTR CFolderDialog::DoModal() {
  // The initial folder stands as the result until a selection message replaces it.
  m_strFinalFolderName = m_strInitialFolderName;
  CFolderPickerDlg picker(m_bi);
  const INT_PTR answer = picker.DoModal();
  // Once the picker is closed, clearing m_hWnd turns EnableOK, SetSelection and SetStatusText into
  // no-ops.
  m_hWnd = nullptr;
  if (answer != IDOK || !PathFromItem(picker.Selection(), m_szPath, sizeof m_szPath / sizeof m_szPath[0])) {
    return IDCANCEL;
  }
  const CString path = m_szPath;
  // The path starts with '/', so ReverseFind never returns -1. For /home/a/docs the display name
  // becomes "docs".
  const int slash = path.ReverseFind(L'/');
  wcsncpy(m_szDisplayName, path.Mid(slash + 1).GetString(), sizeof m_szDisplayName / sizeof m_szDisplayName[0] - 1);
  m_strFinalFolderName = path;
  return IDOK;
}

CString CFolderDialog::ShortenForStatus(const CString& text) {
  constexpr int kShown = 35;
  // A 40-character path shows its first 35 characters followed by "...".
  return text.GetLength() > kShown ? text.Left(kShown) + L"..." : text;
}

int CFolderDialog::BrowseCallbackProc(HWND window, UINT message, LPARAM item, LPARAM data) {
  reinterpret_cast<CFolderDialog*>(data)->OnPickerMessage(window, message, item);
  return 0;
}

void CFolderDialog::OnPickerMessage(HWND window, UINT message, LPARAM param) {
  // Every message records the picker window, so the setters reach it.
  m_hWnd = window;
  if (message == BFFM_INITIALIZED) {
    OnPickerReady();
  } else if (message == BFFM_SELCHANGED) {
    OnPickerSelection(param);
  }
}

void CFolderDialog::OnPickerReady() {
  // An empty initial folder leaves the picker's own starting selection and status.
  if (m_strInitialFolderName.IsEmpty()) return;
  SetSelection(m_strInitialFolderName);
  SetStatusText(ShortenForStatus(m_strInitialFolderName));
}

void CFolderDialog::OnPickerSelection(LPARAM item) {
  // A zero item gives an empty final name and empty status text.
  const CString path = item != 0 ? CString(reinterpret_cast<LPCWSTR>(item)) : CString();
  m_strFinalFolderName = path;
  SetStatusText(ShortenForStatus(m_strFinalFolderName));
}

void CFolderDialog::EnableOK(BOOL enable) {
  if (m_hWnd != nullptr) CWnd::FromHandle(m_hWnd)->SendMessage(BFFM_ENABLEOK, 0, enable);
}

void CFolderDialog::SetSelection(LPCWSTR path) {
  if (m_hWnd != nullptr) CWnd::FromHandle(m_hWnd)->SendMessage(BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(path));
}

void CFolderDialog::SetStatusText(LPCWSTR text) {
  if (m_hWnd != nullptr) CWnd::FromHandle(m_hWnd)->SendMessage(BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(text));
}
