// The TLS domain entry dialog with its policy.
#include "monitor/core/TLSDomainWithPolicyDLG.h"

#include "platform/ui/DataExchange.h"

namespace {
}

// The radio index follows button order: a mandatory entry selects kRequired (0), and any other
// selects kIfAvailable (1).
TLSDomainWithPolicyDLG::TLSDomainWithPolicyDLG(const TLSDomain& entry, CWnd* parent)
    : TLSDomainDlg(entry, parent, IDD), m_nPolicy(entry.isMandatory() ? 0 : 1) {}

void TLSDomainWithPolicyDLG::DoDataExchange(CDataExchange* dx) {
  TLSDomainDlg::DoDataExchange(dx);
  DDX_Radio(dx, kRequired, m_nPolicy);
}

void TLSDomainWithPolicyDLG::OnOK() {
  if (!UpdateData(TRUE)) {
    return;
  }
  // The policy is set before the base OnOK runs. That call reads the controls again and may still
  // refuse an empty domain.
  m_entry.setIsMandatory(m_nPolicy == 0);
  TLSDomainDlg::OnOK();
}
