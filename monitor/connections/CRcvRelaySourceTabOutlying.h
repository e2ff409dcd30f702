// The "Outlying" tab of the mail relays page: relays further upstream, used only to find the true source
// IP of a message.
#pragma once

#include "monitor/connections/CRcvRelaySourceTabBase.h"

class CRcvRelaySourceTabOutlying : public CRcvRelaySourceTabBase {
 public:
  enum { IDD = 27 };
  enum Control { kList = 835, kAdd = 831, kEdit = 832, kDelete = 833, kImport = 836, kMoreInfo = 3032 };
  CRcvRelaySourceTabOutlying();

  void AddRelay() override;
  void EditRelay() override;
  void AppendRelayRow(const MailRelay& relay) override;
  void FillRelayRow(int row, const MailRelay& relay) override;
  int GetAddButton() const override { return 831; }
  int GetEditButton() const override { return 832; }
  int GetDeleteButton() const override { return 833; }
  int GetImportButton() const override { return 836; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  CListCtrl& List() override { return m_list; }
  CXHTMLStatic& MoreInfo() override { return m_moreInfo; }
  DECLARE_MESSAGE_MAP()

 private:
  bool RunEntryDialog(class CEditOutlyingMailRelayDlg& dlg, const CString& key);

  CListCtrl m_list;
  CXHTMLStatic m_moreInfo;
};
