// The new-folder dialog.
#include "Common/Gui/CNewFolderDlg.h"

#include <string>

#include "Common/Gui/GuiResources.h"
#include "family/kyr/FerrinFile.h"
#include "family/kyr/FolderChecks.h"
#include "family/kyr/amSubFolderUtils.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"
#include "platform/win/WinFile.h"

namespace {

// Formats the resource string `id` with `insert` as its one argument and returns the result.
CString Formatted(UINT id, const CString& insert) {
  CString text;
  text.Format(LoadResString(id), insert.GetString());
  return text;
}

// Anything the file system reports attributes for, a file as well as a folder, counts as existing.
bool Exists(const CString& path) { return GetFileAttributesW(path.GetString()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

// The dialog template is loaded from the GUI resources module.
CNewFolderDlg::CNewFolderDlg(CWnd* parent) : CDialog(static_cast<UINT>(IDD), parent) {
  SetTemplateModule(amGuiResources());
}

void CNewFolderDlg::Init(BOOL localServer, const CString& initialText) {
  m_bLocalServer = localServer;
  m_strInitial = initialText;
}

void CNewFolderDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kFolder, m_editFolder);
}

BOOL CNewFolderDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Clearing the result first means a dialog that is cancelled gives an empty GetFolderPath.
  m_strFolder.Empty();
  m_editFolder.SetWindowText(m_strInitial);
  // No selection: the caret waits at the end of the text, so typing goes on from the initial folder.
  const int end = m_strInitial.GetLength();
  m_editFolder.SetSel(end, end);
  m_editFolder.SetFocus();
  // FALSE because the focus was put on the edit here; TRUE would have the dialog move it to its
  // first control.
  return FALSE;
}

void CNewFolderDlg::Refuse(const CString& text, UINT icon) {
  m_strFolder.Empty();
  AfxMessageBox(text, icon);
  m_editFolder.SetFocus();
}

void CNewFolderDlg::OnOK() {
  CString path;
  m_editFolder.GetWindowText(path);
  // A path that does not end in '\' or '/' gets a "/", so "/data/q" becomes "/data/q/". Even empty
  // text becomes "/", so path has at least one character when it is indexed next.
  const wchar_t last = path.IsEmpty() ? L'\0' : path[path.GetLength() - 1];
  if (last != L'\\' && last != L'/') path += L"/";
  if (path[0] != L'/') {
    Refuse(LoadResString(1379));
    return;
  }
  // Each check below refuses through Refuse and returns, so the first failing check decides the
  // message and the later ones do not run.
  if (!IsValidDriveType(path.GetString())) {
    Refuse(LoadResString(61520));
    return;
  }
  const bool remote = IsDriveTypeRemote(path.GetString());
  if (!m_bLocalServer && !remote) {
    Refuse(LoadResString(61535));
    return;
  }
  // The existing-folder refusal passes icon 0 rather than the exclamation icon the other refusals
  // use.
  if (Exists(path)) {
    Refuse(LoadResString(61516), 0);
    return;
  }
  // The length is the size of the native form of the path in bytes, not the count of wide
  // characters in the edit.
  const int length = static_cast<int>(amwin::NativePath(path.GetString()).size());  // the limit counts bytes
  const int limit = amSubFolderUtils::CalcFolderPathMaxLen();
  if (length > limit) {
    CString text;
    text.FormatMessage(LoadResString(61559).GetString(), length, limit);
    Refuse(text);
    return;
  }
  std::wstring reason;
  if (!FerrinMakeDir(path.GetString(), reason)) {
    Refuse(Formatted(61519, CString(reason)));
    return;
  }
  // The folder is stored before the notice and EndDialog, so the caller reads it after OK.
  m_strFolder = path;
  if (remote) AfxMessageBox(Formatted(61518, path), MB_ICONEXCLAMATION);
  EndDialog(IDOK);
}
