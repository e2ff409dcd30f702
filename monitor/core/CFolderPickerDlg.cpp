// The folder browser's window.
#include "monitor/core/CFolderPickerDlg.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "Common/Gui/GuiResources.h"
#include "platform/ui/DataExchange.h"
#include "platform/win/WinFile.h"

namespace {

// Empty text is never a folder and never reaches the file system. The error_code overload turns a
// missing or unreadable path into false instead of an exception.
bool IsFolder(const CString& path) {
  std::error_code error;
  return !path.IsEmpty() && std::filesystem::is_directory(amwin::NativePath(path.GetString()), error);
}

// Trailing slashes are stripped first, though a lone "/" is kept, so "/var/log/" goes up to
// "/var". A cut at index 0 or a missing slash gives the root: "/var" and "tmp" both give "/".
CString ParentOf(const CString& folder) {
  CString trimmed = folder;
  while (trimmed.GetLength() > 1 && trimmed.Right(1) == L"/") trimmed.Delete(trimmed.GetLength() - 1);
  const int slash = trimmed.ReverseFind(L'/');
  return slash <= 0 ? CString(L"/") : trimmed.Left(slash);
}

// This avoids a doubled slash under the root: "/" with "etc" gives "/etc", and "/var" with "log"
// gives "/var/log".
CString Join(const CString& folder, const CString& name) {
  return folder.Right(1) == L"/" ? folder + name : folder + L"/" + name;
}

// The sub-folders' names, sorted; hidden ones (a leading dot) are left out as a file manager does.
std::vector<std::wstring> SubFolders(const CString& folder) {
  // An unreadable folder, or an error partway through, ends the walk. Whatever names were
  // collected so far are returned, possibly none.
  std::vector<std::wstring> names;
  std::error_code error;
  std::filesystem::directory_iterator it(amwin::NativePath(folder.GetString()), error), end;
  for (; !error && it != end; it.increment(error)) {
    std::error_code kind;
    const std::string name = it->path().filename().string();
    // An entry whose type cannot be read counts as a non-folder and is skipped. is_directory
    // follows symbolic links, so a link to a folder is listed.
    if (name.empty() || name[0] == '.' || !it->is_directory(kind)) continue;
    names.push_back(CString(name.c_str()).GetString());
  }
  // The order is by wide-character code, so "Zeta" comes before "alpha".
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// The browser's three requests arrive as BFFM_* messages. Typing in the path field, selecting a
// row and double-clicking a row each drive the current choice.
BEGIN_MESSAGE_MAP(CFolderPickerDlg, CDialog)
  ON_MESSAGE(BFFM_SETSELECTIONW, OnSetSelection)
  ON_MESSAGE(BFFM_SETSTATUSTEXTW, OnSetStatusText)
  ON_MESSAGE(BFFM_ENABLEOK, OnEnableOK)
  ON_EN_CHANGE(kPath, OnPathChange)
  ON_NOTIFY(LVN_ITEMCHANGED, kFolders, OnRowChanged)
  ON_NOTIFY(NM_DBLCLK, kFolders, OnRowOpen)
END_MESSAGE_MAP()

CFolderPickerDlg::CFolderPickerDlg(const BROWSEINFOW& info)
    : CDialog(static_cast<UINT>(IDD), CWnd::FromHandle(info.hwndOwner)), m_info(info) {
  // The template is loaded from the GUI resource bundle, not from the current resource handle.
  SetTemplateModule(amGuiResources());
}

void CFolderPickerDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  // This binds m_list to the list control. OnInitDialog touches m_list only after the base call.
  DDX_Control(dx, kFolders, m_list);
}

BOOL CFolderPickerDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(kPrompt, m_info.lpszTitle != nullptr ? m_info.lpszTitle : L"");
  // The status line is shown only when the record's flags carry BIF_STATUSTEXT.
  GetDlgItem(kStatus)->ShowWindow((m_info.ulFlags & BIF_STATUSTEXT) != 0 ? SW_SHOW : SW_HIDE);
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  RECT client{};
  m_list.GetClientRect(&client);
  m_list.InsertColumn(0, L"Folder", LVCFMT_LEFT, client.right - client.left);
  // The list always starts at the root. A preselection can only come afterwards, as a
  // BFFM_SETSELECTIONW request from the callback.
  ListFolder(L"/");
  // The callback is told only once the list exists, so requests it sends in reply find a ready
  // window.
  Tell(BFFM_INITIALIZED, 0);
  return TRUE;
}

void CFolderPickerDlg::ListFolder(const CString& folder) {
  // m_folder is set before the rows so that RowPath resolves against the new folder. m_quiet keeps
  // the row deletions and insertions from counting as a choice.
  m_quiet = true;
  m_folder = folder;
  m_list.DeleteAllItems();
  if (folder != L"/") m_list.InsertItem(0, L"..");
  for (const std::wstring& name : SubFolders(folder)) m_list.InsertItem(m_list.GetItemCount(), name.c_str());
  m_quiet = false;
}

CString CFolderPickerDlg::RowPath(int row) const {
  // For example, with m_folder "/var", the row "log" gives "/var/log" and the row ".." gives "/".
  const CString name = m_list.GetItemText(row, 0);
  return name == L".." ? ParentOf(m_folder) : Join(m_folder, name);
}

void CFolderPickerDlg::Choose(const CString& path, bool showInField) {
  m_selection = path;
  if (showInField) {
    // Without m_quiet, OnPathChange would re-list the folder and report the same path a second
    // time.
    m_quiet = true;
    SetDlgItemText(kPath, path);
    m_quiet = false;
  }
  // The callback gets a pointer into this local string, which lives only for the call.
  const std::wstring item = path.GetString();
  Tell(BFFM_SELCHANGED, reinterpret_cast<LPARAM>(item.c_str()));
}

void CFolderPickerDlg::Tell(UINT message, LPARAM item) {
  if (m_info.lpfn != nullptr) m_info.lpfn(m_hWnd, message, item, m_info.lParam);
}

LRESULT CFolderPickerDlg::OnSetSelection(WPARAM byPath, LPARAM item) {
  const CString path = item != 0 ? CString(reinterpret_cast<LPCWSTR>(item)) : CString();
  // A request whose flag is zero (an item list rather than a path) is ignored, as is a null or
  // empty path.
  if (byPath == 0 || path.IsEmpty()) return 0;  // item lists are paths here as well
  // A file or a nonexistent path lists its parent, while the path itself stays the choice. For
  // example, "/etc/hosts" lists "/etc" and chooses "/etc/hosts".
  ListFolder(IsFolder(path) ? path : ParentOf(path));
  Choose(path, true);
  return 0;
}

LRESULT CFolderPickerDlg::OnSetStatusText(WPARAM, LPARAM text) {
  SetDlgItemText(kStatus, text != 0 ? reinterpret_cast<LPCWSTR>(text) : L"");
  return 0;
}

LRESULT CFolderPickerDlg::OnEnableOK(WPARAM, LPARAM enable) {
  GetDlgItem(IDOK)->EnableWindow(enable != 0);
  return 0;
}

void CFolderPickerDlg::OnPathChange() {
  if (m_quiet) return;
  CString typed;
  GetDlgItemText(kPath, typed);
  // Each edit that forms an existing folder re-lists it. Any other text still becomes the choice,
  // even when it names no folder.
  if (IsFolder(typed)) ListFolder(typed);
  Choose(typed, false);
}

void CFolderPickerDlg::OnRowChanged(NMHDR* header, LRESULT* result) {
  *result = 0;
  const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
  // Only a row that gains the selection counts. Deselections, changes reported for all rows (iItem
  // -1) and rebuilds are ignored.
  if (m_quiet || change->iItem < 0 || (change->uNewState & LVIS_SELECTED) == 0) return;
  Choose(RowPath(change->iItem), true);
}

void CFolderPickerDlg::OnRowOpen(NMHDR*, LRESULT* result) {
  *result = 0;
  // The selected row is used, not the clicked one. With no selection, a double click does nothing.
  const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) return;
  const CString path = RowPath(row);
  ListFolder(path);
  Choose(path, true);
}
