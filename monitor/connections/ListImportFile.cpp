// The open-file dialog of the list imports and the reading of the chosen file.
#include "monitor/connections/ListImportFile.h"

#include "Common/Gui/ListFile.h"
#include "family/kyr/TextFile.h"
#include "monitor/connections/ImportLines.h"
#include "platform/afx/CFileException.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CFileDialog.h"

bool ChooseImportFile(CWnd* parent, CString& path) {
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                     L"Text files (*.txt)|*.txt|All files (*.*)|*.*||", parent);
  // The folder string is kept alive past DoModal because lpstrInitialDir points into its buffer.
  const CString folder = GetModuleFolder();
  dialog.m_ofn.lpstrInitialDir = folder.GetString();
  if (dialog.DoModal() != IDOK) {
    return false;
  }
  // The path is written only on OK.
  path = dialog.GetPathName();
  return true;
}

// The text is assigned only after the read returns, so on failure the caller's text is left
// unchanged.
bool ReadChosenImportFile(const CString& path, CString& text) {
  try {
    text = ReadImportText(path);
    return true;
  } catch (const textfile::ImportRefused& refused) {
    AfxMessageBox(refused.NotRegularFileText(), MB_ICONEXCLAMATION);
  } catch (const CFileException& error) {
    wchar_t message[512] = L"";
    error.GetErrorMessage(message, 512);
    AfxMessageBox(message, MB_ICONEXCLAMATION);
  }
  return false;
}
