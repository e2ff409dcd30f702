// The list of blacklist exclusions (e-mail addresses exempted as sender, recipient or both), edited one
// entry at a time in CRcvBlackExListDlg. The caller copies its exclusions into m_exclusions, runs DoModal
// and takes them back on IDOK.
#pragma once

#include <vector>

#include "family/sysconfig/BlackListExclusion.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CListCtrl.h"

class CBlackListExclusionDlg : public CDialog {
 public:
  enum { IDD = 1014 };
  enum Control { kAdd = 1107, kEdit = 1108, kDelete = 1109, kList = 1110 };
  explicit CBlackListExclusionDlg(CWnd* parent = nullptr);

  std::vector<BlackListExclusion> m_exclusions;
  CListCtrl m_listCtrl;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnAdd();
  void OnEdit();
  void OnDelete();
  void OnListChanged(NMHDR* header, LRESULT* result);
  void OnListDblClick(NMHDR* header, LRESULT* result);
  BOOL OnHelpInfo(HELPINFO* info);
  void UpdateButtons();
  void AppendRow(const BlackListExclusion& exclusion);
  void FillRow(int row, const BlackListExclusion& exclusion);
  DECLARE_MESSAGE_MAP()
};
