// The mail relay tabs' shared behaviour.
#include "monitor/connections/CRcvRelaySourceTabBase.h"

#include "Common/Gui/ContextHelp.h"
#include "Common/Gui/GuiResources.h"
#include "Common/Gui/RegisteredMessages.h"
#include "Common/Gui/YesToAllDlg.h"
#include "family/kyr/CIPValidatorFactory.h"
#include "family/qelplatform/Exception.h"
#include "family/qelplatform/Tracer.h"
#include "monitor/connections/ImportLines.h"
#include "monitor/connections/ListImportFile.h"
#include "monitor/connections/ListRows.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/WinUser.h"

namespace {
// Help topic sent with the True Source IP link; OnMoreInfo receives it as its WPARAM.
constexpr WPARAM kMoreInfoTopic = 336;
}  // namespace

bool MakeRelay(const CString& address, const CString& name, MailRelay::RelayType type, bool requireSSL,
               bool trusted, MailRelay& relay) {
  // An Exception thrown while building the address range is traced and turned into false. relay is
  // assigned only on success.
  try {
    relay = MailRelay(IPAddressRange(address.GetStdString()), name.GetStdString(), type, requireSSL, trusted);
    return true;
  } catch (const Exception& e) {
    Tracer::TraceError(L"Exception caught parsing mail relay %s", e.getDetail().c_str());
    return false;
  }
}

BEGIN_MESSAGE_MAP(CRcvRelaySourceTabBase, CPropertyPage)
  ON_REGISTERED_MESSAGE(WM_TRUESOURCE_MOREINFO, OnMoreInfo)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CRcvRelaySourceTabBase::CRcvRelaySourceTabBase(UINT templateId, MailRelayMap::Tab tab)
    : CPropertyPage(templateId), m_validator(CIPValidatorFactory::CreateIPValidator(1)), m_tab(tab) {
  // The tab's template is loaded from the module that amGuiResources returns.
  SetTemplateModule(amGuiResources());
}

BOOL CRcvRelaySourceTabBase::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  // Ties the link named in the description text to WM_TRUESOURCE_MOREINFO with topic 336, which
  // the message map sends to OnMoreInfo.
  MoreInfo().AddAppCommand(m_hWnd, WM_TRUESOURCE_MOREINFO, kMoreInfoTopic, L"amMonitorDLLTrueSourceMoreInfo");
  List().SetExtendedStyle(List().GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  // The derived tab must have inserted its columns before this call fills the rows.
  FillRelayList();
  SortRowsNoCase(List());
  SelectFirstRow(List());
  UpdateButtons();
  return TRUE;
}

void CRcvRelaySourceTabBase::FillRelayList() {
  CListCtrl& list = List();
  list.DeleteAllItems();
  if (m_pRelays != nullptr) {
    // Every relay of the shared map is offered; each tab's AppendRelayRow drops those that belong
    // to the other tab. A null map leaves the list empty.
    for (const auto& [key, relay] : m_pRelays->All()) AppendRelayRow(relay);
  }
  if (list.GetItemCount() > 0) SelectFirstRow(list);
}

bool CRcvRelaySourceTabBase::IsRelayAddressTaken(const CString& text, const CString& skipKey) {
  // An empty message means the address is free. skipKey lets an edited relay keep its own address.
  const CString message = m_pRelays != nullptr ? m_pRelays->TakenMessage(text, skipKey) : CString();
  if (message.IsEmpty()) {
    return false;
  }
  AfxMessageBox(message, MB_ICONEXCLAMATION);
  return true;
}

void CRcvRelaySourceTabBase::StoreEntered(const MailRelay& relay, int row) {
  // The key is the address text that FillRelayRow writes to column 0, so SelectRowNoCase finds the
  // stored row.
  const CString key = relay.getAddress().toString().c_str();
  // A negative row appends a new row; otherwise the existing row is rewritten.
  if (row < 0) {
    DeselectAllRows(List());
    AppendRelayRow(relay);
  } else {
    FillRelayRow(row, relay);
  }
  m_pRelays->Store(relay);
  m_bModified = true;
  SortAndSelect(key);
}

void CRcvRelaySourceTabBase::SortAndSelect(const CString& key) {
  SortRowsNoCase(List());
  DeselectAllRows(List());
  SelectRowNoCase(List(), key);
  UpdateButtons();
}

void CRcvRelaySourceTabBase::UpdateButtons() {
  UpdateListButtons(List(), GetDlgItem(GetAddButton()), GetDlgItem(GetEditButton()), GetDlgItem(GetDeleteButton()));
}

void CRcvRelaySourceTabBase::OnDeleteRelays() {
  CListCtrl& list = List();
  list.SetFocus();
  if (AfxMessageBox(LoadResString(61469), MB_YESNO) != IDYES) {
    return;
  }
  // The selected count is taken once. Each pass removes the current first selected row, because
  // deletion shifts the indexes.
  for (size_t n = SelectedRows(list).size(); n > 0; --n) {
    const int row = list.GetNextItem(-1, LVNI_SELECTED);
    // The column-0 text is the map key.
    m_pRelays->Remove(list.GetItemText(row, 0));
    list.DeleteItem(row);
    m_bModified = true;
  }
  UpdateButtons();
}

void CRcvRelaySourceTabBase::OnImportRelays() {
  CString path, text;
  // Cancel, no map, or an unreadable file ends without a message.
  if (!ChooseImportFile(this, path) || m_pRelays == nullptr || !ReadChosenImportFile(path, text)) {
    return;
  }
  // Duplicate questions go through a Yes-to-all box, so one answer can cover the rest of the file.
  ImportDuplicateAnswer answer([this](const CString& question) { return YesToAllMessageBox(question, this); });
  const MailRelayMap::ImportOutcome outcome =
      m_pRelays->Import(SplitImportLines(text), m_tab, m_validator.get(), answer);
  if (outcome.stored) m_bModified = true;  // a file that adds nothing leaves the settings as they were
  FillRelayList();
  SortRowsNoCase(List());
  SelectFirstRow(List());
  UpdateButtons();
  // The sibling is refilled only once its window exists; before that, its own OnInitDialog fills
  // it from the map.
  if (m_pSibling != nullptr && m_pSibling->m_hWnd != nullptr) {
    m_pSibling->FillRelayList();
    SortRowsNoCase(m_pSibling->List());
    SelectFirstRow(m_pSibling->List());
    m_pSibling->UpdateButtons();
  }
  // Runs before the result message.
  AfterImport(outcome);
  CString message;
  // An incomplete import names the line it could not read.
  if (outcome.complete) {
    message.Format(L"Relay Source entries successfully imported from the file %s", path.GetString());
    AfxMessageBox(message, MB_ICONINFORMATION);
  } else {
    message.FormatMessage(L"The imported file contains invalid Relay Source data.\n\nFile path: %1 \nInvalid entry: %2",
                          path.GetString(), outcome.badLine.GetString());
    AfxMessageBox(message, MB_ICONEXCLAMATION);
  }
}

void CRcvRelaySourceTabBase::OnListChanged(NMHDR*, LRESULT* result) {
  *result = 0;
  UpdateButtons();
}

void CRcvRelaySourceTabBase::OnListDblClick(NMHDR*, LRESULT* result) {
  *result = 0;
  if (List().GetNextItem(-1, LVNI_SELECTED) >= 0) EditRelay();
}

LRESULT CRcvRelaySourceTabBase::OnMoreInfo(WPARAM value, LPARAM) {
  // A zero topic opens nothing.
  if (value != 0) ShowHelpTopic(static_cast<UINT>(value));
  return 0;
}

BOOL CRcvRelaySourceTabBase::OnHelpInfo(HELPINFO*) {
  // F1 on the tab always opens topic 327.
  ShowHelpTopic(327);
  return TRUE;
}
