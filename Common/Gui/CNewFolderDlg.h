// The dialog that asks for a new queue folder and creates it. The typed path must be absolute (there are no
// drive letters: a folder's kind is that of the file system mounted under it); it is refused when it would
// lie on memory, an optical medium or a removable disk (61520), when a console of a remote server
// (local-server flag FALSE) names a folder that is not on a network mount (61535), when it exists already
// (61516), when it is too long for what the services create below it (61559) or when it cannot be made
// (61519, with the system's reason). A folder made on a network mount is followed by the notice that the
// rules service's account needs rights there (61518). Each refusal keeps the dialog open with the focus on
// the edit; GetFolderPath is the created folder, ending in "/", after OK and empty otherwise.
#pragma once

#include "platform/ui/CDialog.h"
#include "platform/ui/CEdit.h"

class CNewFolderDlg : public CDialog {
 public:
  enum { IDD = 20009, kFolder = 1020 };
  explicit CNewFolderDlg(CWnd* parent = nullptr);

  void Init(BOOL localServer, const CString& initialText);
  const CString& GetFolderPath() const { return m_strFolder; }

  CEdit m_editFolder;
  CString m_strFolder;
  BOOL m_bLocalServer = TRUE;
  CString m_strInitial;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;

 private:
  // Shows the message, puts the focus on the edit and forgets the chosen folder.
  void Refuse(const CString& text, UINT icon = MB_ICONEXCLAMATION);
};
