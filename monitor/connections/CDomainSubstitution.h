// The domain substitution of directory harvest detection: for each protected domain, the further domain
// names under which the same mailboxes are reached. Opening keeps exactly one substitution per protected
// domain (those of removed domains go, new domains get an empty one).
#pragma once

#include <vector>

#include "family/sysconfig/DomainSubstitution.h"
#include "family/sysconfig/ProtectedDomain.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CListBox.h"

class CDomainSubstitution : public CDialog {
 public:
  enum { IDD = 1005 };
  enum Control { kPrimary = 1029, kNames = 1030, kAdd = 1107, kEdit = 1108, kRemove = 1032 };
  CDomainSubstitution(const std::vector<ProtectedDomain>& protectedDomains,
                      const std::vector<DomainSubstitution>& substitutions, CWnd* parent);

  std::vector<DomainSubstitution> m_substitutions;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnPrimaryChange();
  void OnAdd();
  void OnEdit();
  void OnRemove();
  BOOL OnHelpInfo(HELPINFO* info);
  DECLARE_MESSAGE_MAP()

 private:
  DomainSubstitution* Selected();
  void ShowPrimary();

  std::vector<ProtectedDomain> m_protectedDomains;
  CComboBox m_primary;
  CListBox m_names;  // the selected primary domain's names, in their order
};
