// The certificate manager's window (certdesk started without arguments): the installed certificate's
// details, or that none is installed, and a pending signing request; Import PEM (chain file, then key file),
// Import PKCS#12 (file, then its password), Install for the pending request and Generate (the generation
// dialog on the store's folder). The actions are CCertDesk's: after each change the window shows the new
// state and hands it to the console page; a refusal shows CCertDesk's reason and changes nothing. The page
// posts the attention event while the manager runs; the window then comes to the front.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/CDialog.h"

class CCertDesk;
class amSharedEvent;

class CCertDeskDlg : public CDialog {
 public:
  enum { IDD = 1066 };
  enum Control {
    kNone = 1230, kIssuedTo = 1231, kIssuedBy = 1232, kExpiry = 1233, kSerial = 1234, kFriendlyName = 1235,
    kPending = 1236, kImportPEM = 1237, kImportPKCS12 = 1238, kInstall = 1239, kGenerate = 1240,
    kIssuedToLabel = 1242, kIssuedByLabel = 1243, kExpiryLabel = 1244, kSerialLabel = 1245, kFriendlyNameLabel = 1246
  };
  // `desk` stays the caller's and outlives the window.
  explicit CCertDeskDlg(CCertDesk& desk, CWnd* parent = nullptr);
  ~CCertDeskDlg() override;

 protected:
  BOOL OnInitDialog() override;
  void OnImportPEM();
  void OnImportPKCS12();
  void OnInstall();
  void OnGenerate();
  void OnTimer(UINT_PTR id);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  // An existing file the administrator picks; empty when cancelled.
  std::wstring PickFile(UINT title, LPCTSTR filter);
  // Shows and publishes the state after an action that succeeded, else shows the refusal.
  void Changed(bool ok);
  void ShowState();

  CCertDesk& m_desk;
  std::unique_ptr<amSharedEvent> m_attention;
  UINT_PTR m_timer = 0;
};
