// The "Remote User Authentication" page: user names and passwords with which remote mail clients relay
// through SMTP AUTH from untrusted addresses, added one by one or imported ("KYRAUTH;user;password", all or
// nothing). Users need an AUTH mechanism: the page offers to switch them on through the ESMTP commands page.
#pragma once

#include "monitor/connections/AuthPageLinks.h"
#include "monitor/connections/AuthenticatedUserMap.h"
#include "monitor/core/CSettingsPage.h"
#include "platform/ui/CListCtrl.h"

class CReceiveServiceParams;

class CAuthenticatedUsersDlg : public CSettingsPage, public IRemoteUserList {
  DECLARE_DYNCREATE(CAuthenticatedUsersDlg)

 public:
  enum { IDD = 21009 };
  enum Control { kAdd = 721, kEdit = 722, kDelete = 723, kList = 725, kImport = 1112 };
  explicit CAuthenticatedUsersDlg(CWnd* parent = nullptr);

  void SetData(CReceiveServiceParams* params);
  void SetAuthCommandsPage(IAuthCommands* page) { m_pAuthPage = page; }
  bool HasRemoteUsers() const override { return !m_users.All().empty(); }

  AuthenticatedUserMap m_users;
  CListCtrl m_list;
  bool m_bEnableAuth = false;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  LRESULT OnApply(WPARAM, LPARAM) override;
  void OnAdd();
  void OnEdit();
  void OnDelete();
  void OnImport();
  void OnListChanged(NMHDR* header, LRESULT* result);
  void OnListDblClick(NMHDR* header, LRESULT* result);
  void FillRows(const CString& select);
  DECLARE_MESSAGE_MAP()

 private:
  CReceiveServiceParams* m_params = nullptr;
  IAuthCommands* m_pAuthPage = nullptr;
};
