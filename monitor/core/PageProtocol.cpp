// Reading numbers from a page's edits.
#include "monitor/core/PageProtocol.h"

#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/CWnd.h"

// This is a signed read. With no success flag, text that is not a number reads as 0.
int ReadPageInt(const CWnd& page, int id) { return static_cast<int>(page.GetDlgItemInt(id, nullptr, TRUE)); }

// Example: a typed -5 keeps a stored 300, and a typed 42 becomes 42.
unsigned UnsignedOrKept(int typed, unsigned stored) { return typed < 0 ? stored : static_cast<unsigned>(typed); }

void AttachSpin(CWnd& page, int spinId, int editId, int low, int high, int step) {
  CSpinButtonCtrl spin;
  // The temporary wrapper attaches to the template's control and detaches at the end, so its
  // destruction leaves the window in place.
  spin.Attach(page.GetDlgItem(spinId)->m_hWnd);
  spin.ModifyStyle(0, UDS_SETBUDDYINT);
  spin.SetBuddy(page.GetDlgItem(editId));
  spin.SetRange32(low, high);
  if (step != 1) {
    // A single acceleration entry that starts at second 0 makes every arrow click move by step
    // instead of 1.
    UDACCEL accel{0, static_cast<UINT>(step)};
    spin.SetAccel(1, &accel);
  }
  spin.Detach();
}

void KeepDisabledInRange(CWnd& page, int editId, int low, int high, int fallback) {
  const CWnd* edit = page.GetDlgItem(editId);
  // Enabled fields, and fields the page does not have, are left to the page's own checks.
  if (edit == nullptr || edit->IsWindowEnabled()) return;
  BOOL number = FALSE;
  const int value = static_cast<int>(page.GetDlgItemInt(editId, &number, TRUE));
  // Example: with a range of 1..100, a disabled field holding 50 stays as it is, while 0 or empty
  // text takes the fallback.
  if (number && value >= low && value <= high) return;
  page.SetDlgItemInt(editId, static_cast<UINT>(fallback), TRUE);
}
