// The TLS domain list with policies.
#include "monitor/core/TLSDomainsWithPolicyList.h"

#include "Common/Gui/GuiResources.h"
#include "monitor/core/TLSDomainWithPolicyDLG.h"

// Three columns share 0.95 of the client width. For 400 pixels, they get 100, 120 and 160.
void TLSDomainsWithPolicyList::InsertColumns() {
  RECT client{};
  GetClientRect(&client);
  const double width = client.right - client.left;
  InsertColumn(0, LoadResString(61603), LVCFMT_LEFT, static_cast<int>(width * 0.25));
  InsertColumn(1, LoadResString(61604), LVCFMT_LEFT, static_cast<int>(width * 0.3));
  InsertColumn(2, LoadResString(61605), LVCFMT_LEFT, static_cast<int>(width * 0.4));
}

// The policy column shows resource text 61606 for a mandatory entry and 61607 otherwise. The
// comment moves to column 2.
void TLSDomainsWithPolicyList::FillRow(int row, const TLSDomain& entry) {
  SetItemText(row, 0, entry.getDomain().c_str());
  SetItemText(row, 1, LoadResString(entry.isMandatory() ? 61606 : 61607));
  SetItemText(row, 2, entry.getComment().c_str());
}

// Same flow as the base list, but this dialog's OnOK also stores the radio choice as the mandatory
// flag. The result is copied back only on IDOK.
INT_PTR TLSDomainsWithPolicyList::EditEntry(TLSDomain& entry) {
  TLSDomainWithPolicyDLG dlg(entry, nullptr);
  const INT_PTR result = dlg.DoModal();
  if (result == IDOK) entry = dlg.GetEntry();
  return result;
}
