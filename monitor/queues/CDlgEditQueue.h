// The queue editor ("Queue Configuration"): a queue's name and folder, who administers it, whether it serves
// auditing, the administrator alert on its message count, and its automated management (release, delete
// or move to another queue, after a delay or at set times, configured in CDlgConfigQueueAction).
//
// The caller fills the members under "In" before DoModal and reads those under "Out" after IDOK. Browsed
// folders go through the editor's own folder check (QueueFolderCheck.h: a console of a remote server may only
// pick folders on a network mount, 61535); "New Folder..." creates one (CNewFolderDlg) below the queue folder.
// The administrators' tree shows its check boxes from bitmap 222, 18 pixels an image.
//
// Management and profile are in the queue data's editor forms (CKyrQueuesData.h): "action;option" for
// release (1) and delete (2), "3;target;option" for a move, the option being "Log to the Audit Log".
#pragma once

#include "monitor/queues/CQueuesCtrl.h"
#include "platform/afx/AfxList.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CDialog.h"

class CDlgEditQueue : public CDialog {
 public:
  enum {
    IDD = 20008, kName = 1030, kFolder = 1031, kNewFolder = 1019, kBrowse = 1018, kAudit = 3029, kAllUsers = 1041,
    kSelectedUsers = 1042, kAdmins = 1000, kManagement = 1084, kActionLabel = 1085, kAction = 1075,
    kConfigure = 1081, kAlerts = 1086, kAlertLabel = 1140, kAlertCount = 1044, kAlertSpin = 1125,
    kAlertUnit = 1122
  };
  // The administrators' check boxes: a strip of 18-pixel state images.
  enum { kAdminImages = 222, kAdminImageWidth = 18 };
  explicit CDlgEditQueue(CWnd* parent = nullptr);

  // In.
  BOOL m_bAddMode = TRUE;
  BOOL m_bLocalServer = TRUE;
  BOOL m_bAddFlag = TRUE;
  CStringList m_lstAdminNames;    // every administrator
  CStringList m_lstOtherQueues;   // the targets of "Move To"
  int m_nManagementLimit = 60;
  int m_nManagementCount = 0;     // managed queues, this one included when it is managed
  CString m_strDefaultFolder;
  // In and out.
  CString m_strName;
  CString m_strFolder;
  CStringList m_lstQueueAdmins;   // administrator entries; CKyrQueuesData::kAllUsers alone means all users
  CString m_strManagement;        // empty: no automated management
  CString m_strProfile;
  int m_nAlertCount = 10000;
  BOOL m_bAlerts = FALSE;
  BOOL m_bAudit = FALSE;
  // Out.
  BOOL m_bNewManagement = FALSE;  // management configured where the queue had none
  BOOL m_bModified = FALSE;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnAdministration();
  void OnAudit();
  void OnManagement();
  void OnActionChange();
  void OnConfigure();
  void OnAlerts();
  void OnBrowse();
  void OnNewFolder();
  DECLARE_MESSAGE_MAP()

 private:
  void FillAdmins();
  void FillActions();
  void SelectAction(int code, const CString& target);
  void TakeAction();
  void ShowManagementState();
  void ShowAlertState();
  // The check of a browsed folder (QueueFolderCheck.h); false with its message shown and the field focused.
  bool CheckQueueFolder(CString& folder);
  // The OK checks of the name and folder; false with the message shown and the field focused.
  bool CheckName(CString& name);
  bool CheckFolder(CString& folder);
  void Refuse(const CString& text, int focus, UINT icon = MB_ICONEXCLAMATION);

  CQueuesCtrl m_tree;
  CComboBox m_combo;
  BOOL m_bHadManagement = FALSE;
  BOOL m_bConfigured = FALSE;
  int m_nAction = -1;             // the combo's code: 1 release, 2 delete, 3 move
  CString m_strAction;            // the combo's text
  int m_nSavedAction = -1;        // the action before "Use Queue for Auditing" forced delete
  CString m_strSavedAction;
  int m_nOption = 0;
};
