// The settings page of the SPF check (the one sender-authentication page): whether senders are checked at
// all, whether relayed messages are checked again on their true source, whether accepted messages get the
// Received-SPF line, and the action for each SPF result. It edits a copy of the configuration's check objects
// and, when it applies a change, hands the changed objects to the store it was given. It follows the settings
// dialog's page protocol and is its own IAuthPIDlg.
#pragma once

#include <functional>

#include "family/amsenderauth/EmailAuthenticationObjects.h"
#include "family/amsenderauth/ui/IAuthPIDlg.h"
#include "platform/ui/CDialog.h"

class CSPFCheckDlg : public CDialog, public IAuthPIDlg {
 public:
  enum { IDD = 21070 };
  static constexpr int IDC_SPF_ENABLED = 1301, IDC_SPF_TRUE_SOURCE = 1302, IDC_SPF_HEADER = 1303;
  static constexpr int IDC_SPF_ACTION_FIRST = 1311, IDC_SPF_ACTION_LAST = IDC_SPF_ACTION_FIRST + SPFSettings::RESULT_COUNT - 1;
  using Store = std::function<void(const EmailAuthenticationObjects&)>;

  CSPFCheckDlg(const EmailAuthenticationObjects& objects, Store store);
  ~CSPFCheckDlg() override;

  CWnd* GetPage() override { return this; }
  CString GetCaption() const override;
  CString GetDescription() const override;
  CString GetParentClassName() const override { return CString(); }
  UINT GetTemplateID() const override { return IDD; }
  UINT GetHelpID() const override { return 334; }
  HICON GetIcon() const override { return m_hIcon; }
  void SetSettingsDialog(CWnd* dialog) override { m_pSettingsDialog = dialog; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  LRESULT OnQueryLeave(WPARAM, LPARAM);
  LRESULT OnApply(WPARAM, LPARAM);
  void OnEnabledClicked();
  void OnModified();
  void OnActionChanged(UINT id);
  BOOL OnHelpInfo(HELPINFO* info);
  DECLARE_MESSAGE_MAP()

 private:
  void EnableActions();

  EmailAuthenticationObjects m_objects;
  Store m_store;
  CWnd* m_pSettingsDialog = nullptr;
  HICON m_hIcon = nullptr;
  int m_bEnabled = 0;
  int m_bTrueSource = 0;
  int m_bHeader = 1;
  int m_nActions[SPFSettings::RESULT_COUNT] = {};
  bool m_bModified = false;
};
