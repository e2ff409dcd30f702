// The Direct tab of the mail relays page.
#include "monitor/connections/CRcvRelaySourceTabDirect.h"

#include "Common/Gui/GuiResources.h"
#include "monitor/connections/CEditRelaySourceDlg.h"
#include "monitor/connections/ListRows.h"
#include "monitor/core/CertificateCheck.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"

using enum CRcvRelaySourceTabDirect::Control;

namespace {
// Indexed by relay type 0 to 3; other types show a blank Type column.
const wchar_t* const kTypeTexts[] = {L"Outbound", L"Inbound", L"Outbound / Inbound", L"Open"};
// Bitmaps added in this order, so the image index RowImageOf returns picks the matching picture.
constexpr UINT kRowBitmaps[] = {11, 13, 14, 15};
// Pixels of this grey are masked out when each bitmap is added.
constexpr COLORREF kRowMask = RGB(192, 192, 192);
}  // namespace

BEGIN_MESSAGE_MAP(CRcvRelaySourceTabDirect, CRcvRelaySourceTabBase)
  ON_BN_CLICKED(kAdd, AddRelay)
  ON_BN_CLICKED(kEdit, EditRelay)
  ON_BN_CLICKED(kDelete, OnDeleteRelays)
  ON_BN_CLICKED(kImport, OnImportRelays)
  ON_BN_CLICKED(kAllowOthers, OnAllowOtherRelays)
  ON_BN_CLICKED(kTLSAdd, OnTLSAdd)
  ON_BN_CLICKED(kTLSEdit, OnTLSEdit)
  ON_BN_CLICKED(kTLSDelete, OnTLSDelete)
  ON_NOTIFY(LVN_ITEMCHANGED, kList, OnListChanged)
  ON_NOTIFY(NM_DBLCLK, kList, OnListDblClick)
  ON_NOTIFY(LVN_ITEMCHANGED, kTLSList, OnTLSChanged)
  ON_NOTIFY(NM_DBLCLK, kTLSList, OnTLSDblClick)
END_MESSAGE_MAP()

CRcvRelaySourceTabDirect::CRcvRelaySourceTabDirect() : CRcvRelaySourceTabBase(IDD, MailRelayMap::DIRECT) {}

void CRcvRelaySourceTabDirect::SetData(const std::vector<TLSDomain>& tlsDomains, BOOL allowOtherRelays,
                                       const DataManager* dataManager) {
  // Called before the tab exists; the values reach the controls through DoDataExchange.
  m_tlsDomains.SetDomains(tlsDomains, dataManager);
  m_bAllowOtherRelays = allowOtherRelays;
  m_dataManager = dataManager;
}

void CRcvRelaySourceTabDirect::DoDataExchange(CDataExchange* dx) {
  CRcvRelaySourceTabBase::DoDataExchange(dx);
  DDX_Control(dx, kList, m_list);
  DDX_Control(dx, kMoreInfo, m_moreInfo);
  DDX_Control(dx, kTLSList, m_tlsDomains);
  DDX_Check(dx, kAllowOthers, m_bAllowOtherRelays);
}

BOOL CRcvRelaySourceTabDirect::OnInitDialog() {
  // The list's columns before the base fills it.
  if (!UpdateData(FALSE)) {
    return FALSE;
  }
  RECT client{};
  m_list.GetClientRect(&client);
  // Column 0 takes what is left after 200 pixels: a list 500 wide gives 300, 90 and 90, leaving 20
  // spare.
  m_list.InsertColumn(0, L"Relay Source", LVCFMT_LEFT, client.right - client.left - 200);
  m_list.InsertColumn(1, L"Description", LVCFMT_LEFT, 90);
  m_list.InsertColumn(2, L"Type", LVCFMT_LEFT, 90);
  // 32-by-16 images, room for 4, growing by 1.
  if (m_images.Create(32, 16, ILC_COLOR8 | ILC_MASK, 4, 1)) {
    for (UINT id : kRowBitmaps) {
      CBitmap bitmap;  // from the library's own bundle, whoever loads the page
      if (bitmap.Attach(LoadBitmapW(amGuiResources(), MAKEINTRESOURCEW(id)))) m_images.Add(&bitmap, kRowMask);
    }
    m_list.SetImageList(&m_images, LVSIL_SMALL);
  }
  m_moreInfo.SetWindowText(
      L"The Relays list is also used to determine the <a href=app:amMonitorDLLTrueSourceMoreInfo>True Source IP</a>. ");
  // The base fills, sorts and selects the rows and registers the link.
  CRcvRelaySourceTabBase::OnInitDialog();
  UpdateTLSButtons();
  // Opening the tab counts as unmodified, whatever ran during initialisation.
  m_bModified = false;
  return TRUE;
}

void CRcvRelaySourceTabDirect::AppendRelayRow(const MailRelay& relay) {
  // Relays that do not belong to the Direct tab are skipped, because both tabs are filled from the
  // same map.
  if (!MailRelayMap::BelongsTo(relay, MailRelayMap::DIRECT)) {
    return;
  }
  const int row = m_list.InsertItem(m_list.GetItemCount(), L"");
  FillRelayRow(row, relay);
  // A new row starts unselected; callers select rows themselves.
  DeselectAllRows(m_list);
}

CRcvRelaySourceTabDirect::RowImage CRcvRelaySourceTabDirect::RowImageOf(const MailRelay& relay) {
  // Two flags pick one of four images: encrypted or not, each trusted or not.
  if (relay.requireSSL()) return relay.isTrusted() ? kEncryptedTrusted : kEncrypted;
  return relay.isTrusted() ? kTrusted : kPlain;
}

void CRcvRelaySourceTabDirect::FillRelayRow(int row, const MailRelay& relay) {
  m_list.SetItemText(row, 0, relay.getAddress().toString().c_str());
  LVITEMW item{};
  item.mask = LVIF_IMAGE;
  item.iItem = row;
  item.iImage = RowImageOf(relay);
  m_list.SetItem(&item);
  m_list.SetItemText(row, 1, relay.getName().c_str());
  const int type = static_cast<int>(relay.getType());
  // A type outside 0..3 leaves the Type column empty.
  m_list.SetItemText(row, 2, type >= 0 && type < 4 ? kTypeTexts[type] : L"");
}

bool CRcvRelaySourceTabDirect::RunEntryDialog(CEditRelaySourceDlg& dlg, const CString& key) {
  while (dlg.DoModal() == IDOK) {
    dlg.m_strAddress.Trim();
    // Trims the address, then accepts it when it is unchanged from key or free. A taken address
    // shows its message and reopens the dialog, and Cancel returns false.
    if (dlg.m_strAddress == key || !IsRelayAddressTaken(dlg.m_strAddress, key)) return true;
  }
  return false;
}

void CRcvRelaySourceTabDirect::AddRelay() {
  m_list.SetFocus();
  CEditRelaySourceDlg dlg(m_dataManager, this);
  MailRelay relay;
  // An address MakeRelay cannot parse drops the entry; the failure is only traced.
  if (!RunEntryDialog(dlg, CString()) ||
      !MakeRelay(dlg.m_strAddress, dlg.m_strDescription, static_cast<MailRelay::RelayType>(dlg.m_nType),
                 dlg.m_bRequireSSL == TRUE, dlg.m_bTrusted == TRUE, relay)) {
    return;
  }
  StoreEntered(relay, -1);
}

void CRcvRelaySourceTabDirect::EditRelay() {
  const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  // The selected row is looked up in the map by its column-0 text. With no selection, no map or no
  // match, nothing happens.
  const MailRelay* old = row >= 0 && m_pRelays != nullptr ? m_pRelays->Find(m_list.GetItemText(row, 0)) : nullptr;
  if (old == nullptr) {
    return;
  }
  const CString key = m_list.GetItemText(row, 0);
  CEditRelaySourceDlg dlg(m_dataManager, this);
  dlg.m_nType = static_cast<int>(old->getType());
  dlg.m_strAddress = key;
  dlg.m_strDescription = old->getName().c_str();
  dlg.m_bRequireSSL = old->requireSSL() ? TRUE : FALSE;
  dlg.m_bTrusted = old->isTrusted() ? TRUE : FALSE;
  MailRelay relay;
  if (!RunEntryDialog(dlg, key) ||
      !MakeRelay(dlg.m_strAddress, dlg.m_strDescription, static_cast<MailRelay::RelayType>(dlg.m_nType),
                 dlg.m_bRequireSSL == TRUE, dlg.m_bTrusted == TRUE, relay)) {
    return;
  }
  // A changed address removes the old key first; otherwise the map would keep both entries.
  if (dlg.m_strAddress != key) m_pRelays->Remove(key);
  StoreEntered(relay, row);
}

void CRcvRelaySourceTabDirect::AfterImport(const MailRelayMap::ImportOutcome& outcome) {
  // The certificate warning is shown only when the outcome's lastRequiresSSL is set and a data
  // manager was given.
  if (outcome.lastRequiresSSL && m_dataManager != nullptr) WarnUnlessCertificateInstalled(m_dataManager);
}

void CRcvRelaySourceTabDirect::UpdateTLSButtons() {
  // The TLS controls follow the Allow others box. Edit needs exactly one selected domain, and
  // Delete needs one or more.
  const bool on = IsDlgButtonChecked(kAllowOthers) == BST_CHECKED;
  const UINT selected = m_tlsDomains.GetSelectedCount();
  m_tlsDomains.EnableWindow(on);
  GetDlgItem(kTLSAdd)->EnableWindow(on);
  GetDlgItem(kTLSEdit)->EnableWindow(on && selected == 1);
  GetDlgItem(kTLSDelete)->EnableWindow(on && selected >= 1);
}

void CRcvRelaySourceTabDirect::OnAllowOtherRelays() {
  m_bAllowOtherRelays = IsDlgButtonChecked(kAllowOthers) == BST_CHECKED ? TRUE : FALSE;
  m_bModified = true;
  UpdateTLSButtons();
}

void CRcvRelaySourceTabDirect::OnTLSAdd() {
  m_tlsDomains.AddDomain();
  UpdateTLSButtons();
}

void CRcvRelaySourceTabDirect::OnTLSEdit() {
  m_tlsDomains.EditSelectedDomain();
  UpdateTLSButtons();
}

void CRcvRelaySourceTabDirect::OnTLSDelete() {
  m_tlsDomains.RemoveSelectedDomains();
  UpdateTLSButtons();
}

void CRcvRelaySourceTabDirect::OnTLSChanged(NMHDR*, LRESULT* result) {
  *result = 0;
  UpdateTLSButtons();
}

void CRcvRelaySourceTabDirect::OnTLSDblClick(NMHDR*, LRESULT* result) {
  *result = 0;
  // A double click edits the selected domain, just as the TLS Edit button does.
  OnTLSEdit();
}
