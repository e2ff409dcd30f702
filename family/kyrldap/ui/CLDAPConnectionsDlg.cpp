// The directory connections dialog and ConfigureLDAP.
#include "family/kyrldap/ui/CLDAPConnectionsDlg.h"

#include "Common/Gui/GuiResources.h"
#include "family/kyrldap/CLDAPProfileManager.h"
#include "family/kyrldap/ui/CLDAPProfileDlg.h"
#include "family/kyrldap/ui/ConfigureLDAP.h"
#include "family/propstore/DataManager.h"
#include "platform/afx/AfxColl.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"

// Answers 1 only when the user pressed OK after at least one Add, Edit or Remove. A null
// dataManager answers 0 without showing anything. OK with no change writes nothing.
int ConfigureLDAP(CWnd* parent, DataManager* dataManager) {
  if (dataManager == nullptr) return 0;
  CLDAPConnectionsDlg dlg(dataManager, parent);
  return dlg.DoModal() == IDOK && dlg.Changed() ? 1 : 0;
}

BEGIN_MESSAGE_MAP(CLDAPConnectionsDlg, CDialog)
  ON_BN_CLICKED(kAdd, OnAdd)
  ON_BN_CLICKED(kEdit, OnEdit)
  ON_BN_CLICKED(kRemove, OnRemove)
  ON_NOTIFY(LVN_ITEMCHANGED, kList, OnListChanged)
  ON_NOTIFY(NM_DBLCLK, kList, OnListDblClick)
END_MESSAGE_MAP()

CLDAPConnectionsDlg::CLDAPConnectionsDlg(DataManager* dataManager, CWnd* parent)
    : CDialog(static_cast<UINT>(IDD), parent), m_dataManager(dataManager) {
  SetTemplateModule(amGuiResources());
  CLDAPProfileManager manager(dataManager);
  // The profiles are loaded once into m_profiles, the working copy that Add, Edit and Remove
  // change. Nothing reaches the DataManager before OnOK.
  m_profiles = manager.GetProfileList();
}

void CLDAPConnectionsDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kList, m_list);
}

BOOL CLDAPConnectionsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  m_list.InsertColumn(0, L"Connection", LVCFMT_LEFT, 110);
  m_list.InsertColumn(1, L"Server", LVCFMT_LEFT, 150);
  m_list.InsertColumn(2, L"Port", LVCFMT_LEFT, 50);
  // An empty name selects no row, so Edit and Remove start disabled.
  Fill(CString());
  return TRUE;
}

// Rebuilds every row from m_profiles and selects the row whose name equals select. Edit needs
// exactly one selected row; Remove needs at least one.
void CLDAPConnectionsDlg::Fill(const CString& select) {
  m_list.DeleteAllItems();
  for (const CLDAPProfile& profile : m_profiles) {
    const int row = m_list.InsertItem(m_list.GetItemCount(), profile.GetName());
    m_list.SetItemText(row, 1, profile.GetServerName());
    CString port;
    port.Format(L"%d", profile.GetPortNo());
    m_list.SetItemText(row, 2, port);
    if (profile.GetName() == select) m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
  const UINT selected = m_list.GetSelectedCount();
  GetDlgItem(kEdit)->EnableWindow(selected == 1);
  GetDlgItem(kRemove)->EnableWindow(selected >= 1);
}

// The comparison ignores case, so "Mail" and "mail" count as the same connection. Answers -1 when
// nothing matches.
int CLDAPConnectionsDlg::FindProfile(const CString& name) const {
  for (size_t i = 0; i < m_profiles.size(); ++i) {
    if (m_profiles[i].GetName().CompareNoCase(name) == 0) return static_cast<int>(i);
  }
  return -1;
}

void CLDAPConnectionsDlg::OnAdd() {
  CLDAPProfile fresh;
  while (true) {
    CLDAPProfileDlg dlg(fresh, this);
    if (dlg.DoModal() != IDOK) return;
    fresh = dlg.GetProfile();
    if (FindProfile(fresh.GetName()) < 0) break;
    AfxMessageBox(L"Duplicate entry, please try again.", MB_ICONEXCLAMATION);
    // Reopens the profile dialog with the entered values but the name cleared. The profile dialog
    // disables its name field for a non-empty name, so only a cleared name can be corrected.
    fresh.SetName(CString());
  }
  m_profiles.push_back(fresh);
  m_bChanged = true;
  Fill(fresh.GetName());
}

void CLDAPConnectionsDlg::OnEdit() {
  const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  // Column 0 holds the profile's name, and the index into m_profiles is found by that name rather
  // than by row position.
  const int index = row >= 0 ? FindProfile(m_list.GetItemText(row, 0)) : -1;
  if (index < 0) return;
  CLDAPProfileDlg dlg(m_profiles[static_cast<size_t>(index)], this);
  if (dlg.DoModal() != IDOK) return;
  // The profile dialog keeps an existing profile's name fixed, so the edited profile stays at the
  // same index under the same name.
  m_profiles[static_cast<size_t>(index)] = dlg.GetProfile();
  m_bChanged = true;
  Fill(dlg.GetProfile().GetName());
}

void CLDAPConnectionsDlg::OnRemove() {
  if (AfxMessageBox(L"Delete the selected item(s)?", MB_YESNO) != IDYES) return;
  // While profiles are erased, the rows are still those of the last Fill. Each row's name is
  // therefore looked up afresh instead of trusting its position, and Fill rebuilds the list
  // afterwards.
  for (int row = m_list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = m_list.GetNextItem(row, LVNI_SELECTED)) {
    const int index = FindProfile(m_list.GetItemText(row, 0));
    if (index < 0) continue;
    m_removed.push_back(m_profiles[static_cast<size_t>(index)].GetName());
    m_profiles.erase(m_profiles.begin() + index);
  }
  m_bChanged = true;
  Fill(CString());
}

void CLDAPConnectionsDlg::OnOK() {
  if (m_bChanged) {
    CLDAPProfileManager manager(m_dataManager);
    // Removed names are deleted before the remaining profiles are written. A connection that was
    // removed and then added again under the same name therefore keeps its new data.
    for (const CString& name : m_removed) manager.DeleteConnection(name);
    CStringList monikers;
    for (const CLDAPProfile& profile : m_profiles) {
      manager.UpdateConnectionData(profile);
      monikers.AddTail(profile.GetName());
    }
    // The Moniker list is written in m_profiles order and holds exactly the profiles that remain.
    m_dataManager->UpdateData(L"LDAPConnections", L"Moniker", monikers);
  }
  EndDialog(IDOK);
}

void CLDAPConnectionsDlg::OnListChanged(NMHDR*, LRESULT* result) {
  *result = 0;
  const UINT selected = m_list.GetSelectedCount();
  // Applies the same button rule as Fill, kept current as the selection changes.
  GetDlgItem(kEdit)->EnableWindow(selected == 1);
  GetDlgItem(kRemove)->EnableWindow(selected >= 1);
}

void CLDAPConnectionsDlg::OnListDblClick(NMHDR*, LRESULT* result) {
  *result = 0;
  // OnEdit returns quietly when no row is selected.
  OnEdit();
}
