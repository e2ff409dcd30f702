// The Outlying tab of the mail relays page.
#include "monitor/connections/CRcvRelaySourceTabOutlying.h"

#include "monitor/connections/CEditOutlyingMailRelayDlg.h"
#include "monitor/connections/ListRows.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"

using enum CRcvRelaySourceTabOutlying::Control;


// Add and Edit run this class's own entry dialogs. Delete, Import and the two list notifications
// go to handlers that this class does not declare.
BEGIN_MESSAGE_MAP(CRcvRelaySourceTabOutlying, CRcvRelaySourceTabBase)
  ON_BN_CLICKED(kAdd, AddRelay)
  ON_BN_CLICKED(kEdit, EditRelay)
  ON_BN_CLICKED(kDelete, OnDeleteRelays)
  ON_BN_CLICKED(kImport, OnImportRelays)
  ON_NOTIFY(LVN_ITEMCHANGED, kList, OnListChanged)
  ON_NOTIFY(NM_DBLCLK, kList, OnListDblClick)
END_MESSAGE_MAP()

CRcvRelaySourceTabOutlying::CRcvRelaySourceTabOutlying() : CRcvRelaySourceTabBase(IDD, MailRelayMap::OUTLYING) {}

// Binds the list and the info text to the members that List() and MoreInfo() hand to the base
// class.
void CRcvRelaySourceTabOutlying::DoDataExchange(CDataExchange* dx) {
  CRcvRelaySourceTabBase::DoDataExchange(dx);
  DDX_Control(dx, kList, m_list);
  DDX_Control(dx, kMoreInfo, m_moreInfo);
}

// UpdateData(FALSE) runs first so that m_list is attached before its columns are inserted.
BOOL CRcvRelaySourceTabOutlying::OnInitDialog() {
  if (!UpdateData(FALSE)) {
    return FALSE;
  }
  RECT client{};
  m_list.GetClientRect(&client);
  // The description column is fixed at 220 px and the address column takes the rest, so a list 500
  // px wide gets an address column of 280 px.
  m_list.InsertColumn(0, L"Outlying Mail Relay", LVCFMT_LEFT, client.right - client.left - 220);
  m_list.InsertColumn(1, L"Description", LVCFMT_LEFT, 220);
  m_moreInfo.SetWindowText(
      L"Specify other outlying mail relays that are used to determine <a "
      L"href=app:amMonitorDLLTrueSourceMoreInfo>True Source IP</a> for untrusted direct connections.");
  CRcvRelaySourceTabBase::OnInitDialog();
  // Cleared after the base initialization, so the tab starts unmodified whatever that call set.
  m_bModified = false;
  return TRUE;
}

void CRcvRelaySourceTabOutlying::AppendRelayRow(const MailRelay& relay) {
  // Direct-type relays share the same map, so they are skipped here and only type OUTLYING gets a
  // row.
  if (!MailRelayMap::BelongsTo(relay, MailRelayMap::OUTLYING)) {
    return;
  }
  const int row = m_list.InsertItem(m_list.GetItemCount(), L"");
  FillRelayRow(row, relay);
  DeselectAllRows(m_list);
}

void CRcvRelaySourceTabOutlying::FillRelayRow(int row, const MailRelay& relay) {
  // Column 0 shows the address text that is also the map key, and EditRelay looks the relay up by
  // it.
  m_list.SetItemText(row, 0, relay.getAddress().toString().c_str());
  m_list.SetItemText(row, 1, relay.getName().c_str());
}

// An OK whose trimmed address overlaps another relay reopens the dialog with the entered values
// kept. An address equal to the edited key skips the overlap test. False only on cancel.
bool CRcvRelaySourceTabOutlying::RunEntryDialog(CEditOutlyingMailRelayDlg& dlg, const CString& key) {
  while (dlg.DoModal() == IDOK) {
    dlg.m_strAddress.Trim();
    if (dlg.m_strAddress == key || !IsRelayAddressTaken(dlg.m_strAddress, key)) return true;
  }
  return false;
}

void CRcvRelaySourceTabOutlying::AddRelay() {
  m_list.SetFocus();
  CEditOutlyingMailRelayDlg dlg(this);
  MailRelay relay;
  // An empty key means every entered address gets the overlap test. StoreEntered gets -1 where
  // EditRelay passes the edited row.
  if (!RunEntryDialog(dlg, CString()) ||
      !MakeRelay(dlg.m_strAddress, dlg.m_strDescription, MailRelay::OUTLYING, false, false, relay)) {
    return;
  }
  StoreEntered(relay, -1);
}

void CRcvRelaySourceTabOutlying::EditRelay() {
  const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  // Nothing happens with no selected row, no relay map, or a row text that is not a key in the
  // map.
  const MailRelay* old = row >= 0 && m_pRelays != nullptr ? m_pRelays->Find(m_list.GetItemText(row, 0)) : nullptr;
  if (old == nullptr) {
    return;
  }
  const CString key = m_list.GetItemText(row, 0);
  CEditOutlyingMailRelayDlg dlg(this);
  dlg.m_strAddress = key;
  dlg.m_strDescription = old->getName().c_str();
  MailRelay relay;
  if (!RunEntryDialog(dlg, key) ||
      !MakeRelay(dlg.m_strAddress, dlg.m_strDescription, MailRelay::OUTLYING, false, false, relay)) {
    return;
  }
  // A changed address is stored under a new key, so the old entry is removed; otherwise both would
  // stay in the map.
  if (dlg.m_strAddress != key) m_pRelays->Remove(key);
  StoreEntered(relay, row);
}
