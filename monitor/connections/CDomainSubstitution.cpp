// The domain substitution dialog.
#include "monitor/connections/CDomainSubstitution.h"

#include <algorithm>

#include "Common/Gui/ContextHelp.h"
#include "Common/Gui/GuiResources.h"
#include "monitor/connections/CDomainSubEditor.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"

BEGIN_MESSAGE_MAP(CDomainSubstitution, CDialog)
  ON_CBN_SELCHANGE(kPrimary, OnPrimaryChange)
  ON_BN_CLICKED(kAdd, OnAdd)
  ON_BN_CLICKED(kEdit, OnEdit)
  ON_BN_CLICKED(kRemove, OnRemove)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CDomainSubstitution::CDomainSubstitution(const std::vector<ProtectedDomain>& protectedDomains,
                                         const std::vector<DomainSubstitution>& substitutions, CWnd* parent)
    : CDialog(static_cast<UINT>(IDD), parent), m_substitutions(substitutions), m_protectedDomains(protectedDomains) {
  SetTemplateModule(amGuiResources());
}

void CDomainSubstitution::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kPrimary, m_primary);
  DDX_Control(dx, kNames, m_names);
}

BOOL CDomainSubstitution::OnInitDialog() {
  CDialog::OnInitDialog();
  auto isProtected = [this](const std::wstring& domain) {
    return std::any_of(m_protectedDomains.begin(), m_protectedDomains.end(),
                       [&](const ProtectedDomain& p) { return p.getDomain() == domain; });
  };
  // First drops each substitution whose primary domain is not a protected domain (exact,
  // case-sensitive match), then adds an empty one for each protected domain that lacks one. For
  // example, protected a.com and b.com with substitutions for b.com and c.com leave b.com, then an
  // empty a.com.
  std::erase_if(m_substitutions, [&](const DomainSubstitution& s) { return !isProtected(s.getPrimaryDomain()); });
  for (const ProtectedDomain& domain : m_protectedDomains) {
    const bool has = std::any_of(m_substitutions.begin(), m_substitutions.end(),
                                 [&](const DomainSubstitution& s) { return s.getPrimaryDomain() == domain.getDomain(); });
    if (!has) m_substitutions.emplace_back(domain.getDomain(), DomainList{});
    // The combo lists the protected domains in their own order, which can differ from
    // m_substitutions' order; Selected() therefore matches by name, not by index.
    m_primary.AddString(domain.getDomain().c_str());
  }
  if (m_primary.GetCount() > 0) m_primary.SetCurSel(0);
  ShowPrimary();
  return TRUE;
}

// Finds the substitution whose primary domain matches the combo's text. The pointer points into
// m_substitutions and stays valid only while that vector keeps its size; the handlers after
// OnInitDialog change element contents only.
DomainSubstitution* CDomainSubstitution::Selected() {
  const int index = m_primary.GetCurSel();
  if (index < 0) return nullptr;
  CString primary;
  m_primary.GetLBText(index, primary);
  for (DomainSubstitution& s : m_substitutions) {
    if (s.getPrimaryDomain() == primary.GetString()) return &s;
  }
  return nullptr;
}

void CDomainSubstitution::ShowPrimary() {
  m_names.ResetContent();
  if (const DomainSubstitution* s = Selected()) {
    for (const std::wstring& name : s->getSubstitutedDomains()) m_names.AddString(name.c_str());
  }
  // Preselects the first name so that Edit and Remove have a row to act on.
  if (m_names.GetCount() > 0) m_names.SetCurSel(0);
}

void CDomainSubstitution::OnPrimaryChange() { ShowPrimary(); }

void CDomainSubstitution::OnAdd() {
  DomainSubstitution* s = Selected();
  if (s == nullptr) return;
  CDomainSubEditor editor(CString(), this);
  if (editor.DoModal() != IDOK) return;
  CString name = editor.m_strText;
  name.Trim();
  // Added names are lowercased before the duplicate check, which compares exactly; so
  // "Example.com" clashes with an existing "example.com".
  name.MakeLower();
  DomainList names = s->getSubstitutedDomains();
  if (std::find(names.begin(), names.end(), name.GetStdString()) != names.end()) {
    AfxMessageBox(LoadResString(4001), MB_ICONEXCLAMATION);
    return;
  }
  names.push_back(name.GetStdString());
  // The names are taken by value, so the changed copy must be written back whole.
  s->setSubstitutedDomains(names);
  m_names.AddString(name);
}

void CDomainSubstitution::OnEdit() {
  DomainSubstitution* s = Selected();
  const int row = m_names.GetCurSel();
  if (s == nullptr || row == LB_ERR) {
    AfxMessageBox(LoadResString(4000), MB_ICONEXCLAMATION);
    return;
  }
  CString old;
  m_names.GetText(row, old);
  CDomainSubEditor editor(old, this);
  if (editor.DoModal() != IDOK) return;
  DomainList names = s->getSubstitutedDomains();
  // An unchanged name skips the duplicate test, which would otherwise find the entry itself. The
  // edited name is stored as the editor returns it, without lowercasing.
  if (editor.m_strText != old && std::find(names.begin(), names.end(), editor.m_strText.GetStdString()) != names.end()) {
    AfxMessageBox(LoadResString(4001), MB_ICONEXCLAMATION);
    return;
  }
  names.replace(old.GetStdString(), editor.m_strText.GetStdString());
  s->setSubstitutedDomains(names);
  // The edited entry keeps its place and stays selected.
  m_names.DeleteString(static_cast<UINT>(row));
  m_names.InsertString(row, editor.m_strText);
  m_names.SetCurSel(row);
}

void CDomainSubstitution::OnRemove() {
  DomainSubstitution* s = Selected();
  const int row = m_names.GetCurSel();
  if (s == nullptr || row == LB_ERR) {
    AfxMessageBox(LoadResString(4000), MB_ICONEXCLAMATION);
    return;
  }
  CString name;
  m_names.GetText(row, name);
  DomainList names = s->getSubstitutedDomains();
  // Removes by the row's text from the names of the selected primary domain.
  names.remove(name.GetStdString());
  s->setSubstitutedDomains(names);
  m_names.DeleteString(static_cast<UINT>(row));
}

BOOL CDomainSubstitution::OnHelpInfo(HELPINFO*) {
  ShowHelpTopic(331);
  return TRUE;
}
