// Reading numbers from a page's edits.
#include "monitor/core/PageProtocol.h"

#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/CWnd.h"

int ReadPageInt(const CWnd& page, int id) { return static_cast<int>(page.GetDlgItemInt(id, nullptr, TRUE)); }

void AttachSpin(CWnd& page, int spinId, int editId, int low, int high) {
  CSpinButtonCtrl spin;
  spin.Attach(page.GetDlgItem(spinId)->m_hWnd);
  spin.ModifyStyle(0, UDS_SETBUDDYINT);
  spin.SetBuddy(page.GetDlgItem(editId));
  spin.SetRange32(low, high);
  spin.Detach();
}
