// The "Direct" tab of the mail relays page: relays that connect to the gateway (outbound, inbound, both,
// open), the switch allowing connections from other direct relays and, under it, the domains that must
// connect over an encrypted connection.
#pragma once

#include "monitor/connections/CRcvRelaySourceTabBase.h"
#include "monitor/core/TLSDomainsList.h"
#include "platform/ui/CImageList.h"

class DataManager;

class CRcvRelaySourceTabDirect : public CRcvRelaySourceTabBase {
 public:
  enum { IDD = 25 };
  enum Control { kList = 1227, kAdd = 1224, kEdit = 1225, kDelete = 1228, kImport = 1226, kAllowOthers = 1170,
                 kTLSList = 1230, kTLSAdd = 1231, kTLSEdit = 1232, kTLSDelete = 1233, kMoreInfo = 66 };
  // The row images: bitmaps 11, 13, 14, 15 in this order.
  enum RowImage : int { kEncryptedTrusted = 0, kEncrypted = 1, kTrusted = 2, kPlain = 3 };
  static RowImage RowImageOf(const MailRelay& relay);
  CRcvRelaySourceTabDirect();

  void SetData(const std::vector<TLSDomain>& tlsDomains, BOOL allowOtherRelays, const DataManager* dataManager);
  bool IsModified() const override { return m_bModified || m_tlsDomains.IsChanged(); }
  const std::vector<TLSDomain>& GetTLSDomains() const { return m_tlsDomains.GetDomains(); }
  BOOL AllowsOtherRelays() const { return m_bAllowOtherRelays; }

  void AddRelay() override;
  void EditRelay() override;
  void AppendRelayRow(const MailRelay& relay) override;
  void FillRelayRow(int row, const MailRelay& relay) override;
  int GetAddButton() const override { return 1224; }
  int GetEditButton() const override { return 1225; }
  int GetDeleteButton() const override { return 1228; }
  int GetImportButton() const override { return 1226; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void AfterImport(const MailRelayMap::ImportOutcome& outcome) override;
  CListCtrl& List() override { return m_list; }
  CXHTMLStatic& MoreInfo() override { return m_moreInfo; }
  void OnAllowOtherRelays();
  void OnTLSAdd();
  void OnTLSEdit();
  void OnTLSDelete();
  void OnTLSChanged(NMHDR*, LRESULT* result);
  void OnTLSDblClick(NMHDR*, LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  // Runs the entry dialog on the relay until it passes the overlap test or is cancelled.
  bool RunEntryDialog(class CEditRelaySourceDlg& dlg, const CString& key);
  void UpdateTLSButtons();

  CListCtrl m_list;
  CImageList m_images;  // a row's image tells whether the relay must encrypt and whether it is trusted
  CXHTMLStatic m_moreInfo;
  TLSDomainsList m_tlsDomains;
  BOOL m_bAllowOtherRelays = TRUE;
  const DataManager* m_dataManager = nullptr;
};
