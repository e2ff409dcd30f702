// The folder field's check and Browse loop.
#include "monitor/core/FolderField.h"

#include <string>

#include "Common/Gui/GuiResources.h"
#include "family/kyr/FolderChecks.h"
#include "monitor/core/CFolderDialog.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CWnd.h"

CString FolderRefusalText(UINT id, const std::wstring& path, int length, int limit) {
  CString text;
  switch (id) {
    case FOLDER_CHECK_NO_WRITE_ACCESS:
      text.Format(LoadResString(id), path.c_str());
      return text;
    case FOLDER_CHECK_TOO_LONG:
      text.FormatMessage(LoadResString(id).GetString(), length, limit);
      return text;
    default:
      return LoadResString(id);
  }
}

namespace {

bool CheckField(CWnd& page, int editId, CString& folder, bool lengthLimited) {
  std::wstring path = folder.GetString();
  int length = 0;
  int limit = 0;
  UINT result = CheckMailFolder(path, length, limit);
  if (result == FOLDER_CHECK_TOO_LONG && !lengthLimited) result = FOLDER_CHECK_PASSED;  // the last check
  if (result != FOLDER_CHECK_PASSED) {
    AfxMessageBox(FolderRefusalText(result, path, length, limit), MB_ICONEXCLAMATION);
    if (CWnd* edit = page.GetDlgItem(editId)) edit->SetFocus();
    return false;
  }
  folder = path.c_str();
  // The edit reports any text it is given as the user's change, which marks a page modified: the field is
  // given the path only when it does not show it already.
  CString shown;
  page.GetDlgItemText(editId, shown);
  if (shown != folder) page.SetDlgItemText(editId, folder);
  return true;
}

}  // namespace

bool CheckFolderField(CWnd& page, int editId, CString& folder) { return CheckField(page, editId, folder, true); }

bool CheckOutputFolderField(CWnd& page, int editId, CString& folder) {
  return CheckField(page, editId, folder, false);
}

bool BrowseFolderField(CWnd& page, int editId, CString& folder) {
  CString start;
  page.GetDlgItemText(editId, start);
  CFolderDialog dialog(start, BIF_RETURNONLYFSDIRS, &page);
  while (dialog.DoModal() == IDOK) {
    CString chosen = dialog.GetFolderPath();
    if (CheckFolderField(page, editId, chosen)) {
      folder = chosen;
      return true;
    }
  }
  return false;
}
