// The open-file dialog of the list imports.
#include "monitor/connections/ListImportFile.h"

#include "Common/Gui/ListFile.h"
#include "platform/ui/CFileDialog.h"

bool ChooseImportFile(CWnd* parent, CString& path) {
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                     L"Text files (*.txt)|*.txt|All files (*.*)|*.*||", parent);
  const CString folder = GetModuleFolder();
  dialog.m_ofn.lpstrInitialDir = folder.GetString();
  if (dialog.DoModal() != IDOK) {
    return false;
  }
  path = dialog.GetPathName();
  return true;
}
