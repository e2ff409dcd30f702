// The "Blacklist" page: domains, e-mail addresses and IPv4 addresses or prefixes from which no mail is
// accepted, each with a comment, and the exclusions from the blacklist; entries added and edited one by one
// or imported from a text file. An import stops at its first invalid line: what the lines before it added stays
// in the page's copy, but only a fully valid import refills the list and marks the page changed. The
// configuration is written on apply only.
#pragma once

#include "monitor/connections/BlacklistEntries.h"
#include "monitor/core/CSettingsPage.h"
#include "platform/afx/AfxList.h"
#include "platform/ui/CImageList.h"
#include "platform/ui/CListCtrl.h"

class CReceiveServiceParams;

class CDenyListDlg : public CSettingsPage {
  DECLARE_DYNCREATE(CDenyListDlg)

 public:
  enum { IDD = 21006 };
  enum Control { kImport = 770, kAdd = 771, kEdit = 772, kDelete = 773, kList = 774, kExclude = 1111 };
  explicit CDenyListDlg(CWnd* parent = nullptr);

  void SetData(CReceiveServiceParams* params);

  BlacklistEntries m_entries;
  CListCtrl m_list;
  CImageList m_images;  // every row shows the blacklist image

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  LRESULT OnApply(WPARAM, LPARAM) override;
  void OnAdd();
  void OnEdit();
  void OnDelete();
  void OnExclude();
  void OnImport();
  void OnListChanged(NMHDR* header, LRESULT* result);
  void OnListDblClick(NMHDR* header, LRESULT* result);
  void FillRows();
  void UpdateButtons();
  void Addresses(CStringList& addresses) const;
  DECLARE_MESSAGE_MAP()

 private:
  CReceiveServiceParams* m_params = nullptr;
};
