// The list of directory connections of a configuration, with Add, Edit and Remove; the working copy is
// written into the configuration only at OK.
#pragma once

#include <vector>

#include "family/kyrldap/CLDAPProfile.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CListCtrl.h"

class DataManager;

class CLDAPConnectionsDlg : public CDialog {
 public:
  enum { IDD = 29122 };
  enum Control { kList = 1020, kAdd = 1021, kEdit = 1022, kRemove = 1023 };
  CLDAPConnectionsDlg(DataManager* dataManager, CWnd* parent);

  bool Changed() const { return m_bChanged; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnAdd();
  void OnEdit();
  void OnRemove();
  void OnListChanged(NMHDR*, LRESULT* result);
  void OnListDblClick(NMHDR*, LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  void Fill(const CString& select);
  int FindProfile(const CString& name) const;

  DataManager* m_dataManager;
  std::vector<CLDAPProfile> m_profiles;
  std::vector<CString> m_removed;
  CListCtrl m_list;
  bool m_bChanged = false;
};
