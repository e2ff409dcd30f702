// "Administrator Account": one console administrator's name, password, e-mail address, enabled flag,
// permissions and the queues it manages, or, in the several-accounts mode, only the permissions, flags and
// queues to give every selected account. OK checks the input in a fixed order (a refusal shows its message,
// focuses the field and keeps the dialog open) and leaves the result in the members; nothing is stored here.
#pragma once

#include <vector>

#include "monitor/queues/CQueuesCtrl.h"
#include "platform/afx/AfxList.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CDialog.h"

class CKyrQueuesData;

class CDlgEditUser : public CDialog {
 public:
  enum { IDD = 20006 };
  enum Control {
    kName = 1001, kPassword = 1002, kConfirm = 1003, kEmail = 1004, kEnabled = 1005, kAll = 1006,
    kMessageAdmin = 1007, kRules = 1008, kSystem = 1009, kDictionary = 1010, kUsers = 1012,
    kDashboardAccess = 1016, kDashboardAdmin = 1018, kScope = 1198, kQueueTree = 900
  };
  static constexpr int kMaxEmail = 260;

  // `queues` gives the rules queues for the tree; borrowed for the dialog's life.
  CDlgEditUser(const CKyrQueuesData* queues, CWnd* parent = nullptr);

  // In: the account (empty for a new one), the names of the other administrators and the queues it manages.
  // Out after OK: the values chosen.
  CString m_strName;
  CString m_strPassword;
  CString m_strConfirm;
  CString m_strEmail;
  BOOL m_bEnabled = TRUE;
  BOOL m_bMessageAdmin = FALSE;
  DWORD m_dwPermissions = 0;
  CStringList m_otherNames;
  CStringList m_queues;
  // Several accounts at once: name, password and e-mail are shown as placeholders, disabled and not checked.
  bool m_bMultiple = false;
  // Set by OK when the mask differs from the one the dialog started with.
  bool m_bPermissionsChanged = false;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnAll();
  void OnMessageAdmin();
  void OnScope();
  void OnDashboardAccess();
  void OnHelp();
  BOOL OnHelpInfo(HELPINFO* info);
  DECLARE_MESSAGE_MAP()

 private:
  void FillQueues();
  void ShowPermissions(DWORD mask);
  void UpdateControls();
  void CheckAllQueues(bool check);
  bool Checked(int id) const;
  DWORD CheckedBoxes() const;
  DWORD ChosenMask() const;
  bool Refuse(UINT message, int focus);
  bool CheckAccount();

  const CKyrQueuesData* m_pQueues;
  CQueuesCtrl m_tree;
  CComboBox m_scope;
  std::vector<CString> m_treeQueues;  // the queue of each tree item, by item data
  DWORD m_dwStartPermissions = 0;
};
