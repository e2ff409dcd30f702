// The modal dialog in which a screening page edits one exclusion list (servers, domains or addresses the
// feature leaves alone). Abstract: each feature's subclass gives the column header, the caption and the
// entry dialog's kind of value. The caller assigns its list to m_list, runs DoModal and takes m_list back
// on IDOK; the list is kept up to date as rows are added, edited and deleted.
#pragma once

#include "family/sysconfig/DomainList.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CListCtrl.h"

class CExclusionsDlg : public CDialog {
 public:
  enum { IDD = 1014 };
  enum Control { kAdd = 1107, kEdit = 1108, kDelete = 1109, kList = 1110 };
  CExclusionsDlg(UINT helpId, CWnd* parent);

  CListCtrl m_listCtrl;
  DomainList m_list;
  UINT m_helpId;

 protected:
  virtual void InsertColumns() = 0;
  virtual void SetCaption() = 0;
  // Shows the entry dialog prefilled with `value`; on OK stores the typed value into it. `others` is the
  // list without the value being edited. Returns the entry dialog's result.
  virtual INT_PTR EditEntry(CString& value, const DomainList& others) = 0;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnAdd();
  void OnEdit();
  void OnDelete();
  void OnListClick(NMHDR* header, LRESULT* result);
  void OnListDblClick(NMHDR* header, LRESULT* result);
  BOOL OnHelpInfo(HELPINFO* info);
  void UpdateButtons();
  void SortAndSelect(const CString& value);
  DECLARE_MESSAGE_MAP()
};

// "Excluded servers" from the client name DNS lookup: IP addresses only (help 715).
class CDNSExclusionsDlg : public CExclusionsDlg {
 public:
  explicit CDNSExclusionsDlg(CWnd* parent) : CExclusionsDlg(715, parent) {}

 protected:
  void InsertColumns() override;
  void SetCaption() override;
  INT_PTR EditEntry(CString& value, const DomainList& others) override;
};

// "Excluded servers" from the reputation and DNS blacklist lookups: domain or IP address (help 723).
class CRBLExclusionsDlg : public CExclusionsDlg {
 public:
  explicit CRBLExclusionsDlg(CWnd* parent) : CExclusionsDlg(723, parent) {}

 protected:
  void InsertColumns() override;
  void SetCaption() override;
  INT_PTR EditEntry(CString& value, const DomainList& others) override;
};

// Domains and e-mail addresses excluded from directory harvest detection (help 331).
class CDHAExclusionsDlg : public CExclusionsDlg {
 public:
  explicit CDHAExclusionsDlg(CWnd* parent) : CExclusionsDlg(331, parent) {}

 protected:
  void InsertColumns() override;
  void SetCaption() override;
  INT_PTR EditEntry(CString& value, const DomainList& others) override;
};

// Servers excluded from denial-of-service detection: IP addresses only (help 332); the template's caption.
class CDOSExclusionsDlg : public CExclusionsDlg {
 public:
  explicit CDOSExclusionsDlg(CWnd* parent) : CExclusionsDlg(332, parent) {}

 protected:
  void InsertColumns() override;
  void SetCaption() override {}
  INT_PTR EditEntry(CString& value, const DomainList& others) override;
};
