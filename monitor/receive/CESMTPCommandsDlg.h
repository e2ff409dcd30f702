// The "ESMTP Commands" page: the extensions the receive service advertises after EHLO (AUTH LOGIN, PLAIN,
// CRAM-MD5, PIPELINING, CHUNKING, STARTTLS). Works with the remote user authentication page, which needs
// at least one AUTH mechanism while it lists users.
#pragma once

#include "Common/Gui/StaticEx.h"
#include "monitor/connections/AuthPageLinks.h"
#include "monitor/core/CSettingsPage.h"

class CReceiveServiceParams;
class DataManager;

class CESMTPCommandsDlg : public CSettingsPage, public IAuthCommands {
  DECLARE_DYNCREATE(CESMTPCommandsDlg)

 public:
  enum { IDD = 1060 };
  enum Control { kAuthLogin = 1172, kAuthPlain = 1085, kAuthCRAMMD5 = 1173, kPipelining = 1084, kChunking = 1171,
                 kStartTLS = 1170, kMoreInfo = 1180 };
  explicit CESMTPCommandsDlg(CWnd* parent = nullptr);

  void SetData(DataManager* dataManager, CReceiveServiceParams* params);
  void SetRemoteUsersPage(IRemoteUserList* page) { m_pUsersPage = page; }
  bool IsAllAuthDisabled() const override;
  void EnableAllAuth() override;
  bool HasPageWindow() const override { return m_hWnd != nullptr; }

  int m_bAuthLogin = FALSE;
  int m_bAuthPlain = FALSE;
  int m_bAuthCRAMMD5 = FALSE;
  int m_bPipelining = FALSE;
  int m_bChunking = FALSE;
  int m_bStartTLS = FALSE;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  // Check boxes hold no wrong value: the page may always be left, its values taken on apply.
  LRESULT OnQueryLeave(WPARAM, LPARAM) override { return 0; }
  LRESULT OnApply(WPARAM, LPARAM) override;
  void OnAuth(UINT id);
  void OnOptimization(UINT id);
  void OnStartTLS();
  void OnMoreInfo();
  DECLARE_MESSAGE_MAP()

 private:
  CReceiveServiceParams* m_params = nullptr;
  DataManager* m_dataManager = nullptr;
  IRemoteUserList* m_pUsersPage = nullptr;
  CStaticEx m_moreInfo;  // drawn as a link, as on the send service's SMTP page
};
