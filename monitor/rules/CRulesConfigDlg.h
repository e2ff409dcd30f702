// The rules service's "Configuration" page: rules threads and (Exchange variant only) TNEF threads, 1-16
// each, and what happens to corrupted messages: released, moved to a folder, or copied there and released.
// An invalid folder is cleared silently with Release chosen and refused (3026) otherwise; a folder that is
// used goes through the mail folder check. Changed values are stored into CRulesServiceParams.
#pragma once

#include "monitor/core/CSettingsPage.h"

class CRulesServiceParams;

class CRulesConfigDlg : public CSettingsPage {
  DECLARE_DYNCREATE(CRulesConfigDlg)

 public:
  enum { IDD = 1016 };
  enum Control { kThreadsLabel = 1043, kThreads = 1044, kThreadsSpin = 1045, kTNEFLabel = 11045, kTNEF = 11046,
                 kTNEFSpin = 2022, kRelease = 2210, kMove = 2211, kCopy = 2212, kFolder = 2213, kBrowse = 2214 };
  explicit CRulesConfigDlg(CWnd* parent = nullptr);

  // `variant` 1 SMTP, 0 Exchange; `editable` 0 leaves corrupted-message handling untouchable.
  void SetData(int variant, CRulesServiceParams* params, DWORD editable);

  int m_nVariant = 1;
  DWORD m_bEditable = 1;
  int m_nThreads = 1;
  int m_nTNEFThreads = 4;
  int m_nAction = 0;
  CString m_strFolder;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  LRESULT OnQueryLeave(WPARAM, LPARAM) override;
  LRESULT OnApply(WPARAM, LPARAM) override;
  void OnAction(UINT id);
  void OnBrowse();
  DECLARE_MESSAGE_MAP()

 private:
  // The threads field, the folder rule and the data exchange; false with the message shown.
  bool Check();
  // True unless the folder is refused (3026); an invalid folder with Release checked is cleared.
  bool FolderRule(bool refuse);
  void ShowFolderState();

  CRulesServiceParams* m_params = nullptr;
};
