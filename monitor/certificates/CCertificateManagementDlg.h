// The "Certificate Management" page: shows the certificate the receive and send services serve over TLS
// (its friendly name, subject and issuer, expiry and serial number, or that none is installed) and a
// pending signing request, and starts the certificate manager certdesk, which does the real work. While
// certdesk runs the page stays painted but takes no input: clicks and focus only post the attention event
// so certdesk can come forward. certdesk hands a new state back through the shared mapping and the state
// event; a 100 ms timer copies it into the configuration's "CertificateManagement" node (a state that does
// not load within the mapping is traced and ignored) and marks the page changed, so OK raises the changed
// flags of the receive and send parameters and the console writes the node with the configuration.
//
// The page borrows the DataManager and the parameter objects; it owns its events and the mapping.
#pragma once

#include "family/propstore/amSharedEvent.h"
#include "family/propstore/amSmartPointer.h"
#include "family/qel_system/CMemoryMappedFile.h"
#include "monitor/core/CSettingsPage.h"

class CReceiveServiceParams;
class amCertificateID;
class CSendServiceParams;
class DataManager;
class IDataStore;
struct CServerConfigParams;

class CCertificateManagementDlg : public CSettingsPage {
  DECLARE_DYNCREATE(CCertificateManagementDlg)

 public:
  enum { IDD = 1062 };
  enum Control { kRun = 1199, kPendingIcon = 1200, kPendingText = 1201, kDetails = 1202, kIssuedToLabel = 1203,
                 kIssuedByLabel = 1204, kExpiryLabel = 1205, kSerialLabel = 1206, kIssuedTo = 1207, kIssuedBy = 1208,
                 kExpiry = 1209, kSerial = 1210, kNoCertificate = 1211, kSmallIcon = 1213, kFriendlyName = 1214,
                 kFriendlyNameLabel = 1215 };
  explicit CCertificateManagementDlg(CWnd* parent = nullptr);

  // `flag` is the builder's record: its word 0 non-zero lets the page start certdesk.
  void SetData(CServerConfigParams* flag, DataManager* dataManager, CReceiveServiceParams* receive,
               CSendServiceParams* send);
  void ShowCertificateState(IDataStore* node);
  void RunCertificateProgram();
  // The expiry date only, in the user's format; "Invalid DateTime" for a certificate the store cannot read.
  static CString ExpiryText(const amCertificateID& certificate);

 protected:
  BOOL OnInitDialog() override;
  LRESULT OnQueryLeave(WPARAM, LPARAM) override;
  LRESULT OnApply(WPARAM, LPARAM) override;
  void OnTimer(UINT_PTR id);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void RaiseChangedFlags();
  void TakePublishedState();
  IDataStore* StateNode();
  // Waits for certdesk with the page painted; its exit code, or -1 when it cannot be had.
  long long WaitForProgram(HANDLE process);
  void ShowDetails(bool installed);

  const CServerConfigParams* m_flag = nullptr;
  DataManager* m_dataManager = nullptr;
  CReceiveServiceParams* m_receive = nullptr;
  CSendServiceParams* m_send = nullptr;
  UINT_PTR m_timer = 0;
  amSmartPointer<amSharedEvent> m_stateEvent;
  amSmartPointer<amSharedEvent> m_attentionEvent;
  CMemoryMappedFile m_mapping;
};
