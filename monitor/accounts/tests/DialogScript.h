// What the account tests do in the account dialog: read and tick its queue tree, fill its fields.
#pragma once

#include <string>
#include <vector>

#include "monitor/accounts/CDlgEditUser.h"
#include "monitor/queues/CQueuesCtrl.h"
#include "platform/ui/uitest/UiTest.h"

namespace accountstest {

using D = CDlgEditUser;

// Assumes the control with the queue tree id is a CQueuesCtrl; the static_cast does no check, so
// only a dialog holding that tree may be passed.
inline CQueuesCtrl* Tree(CWnd* dialog) { return static_cast<CQueuesCtrl*>(uitest::Control(dialog, D::kQueueTree)); }

// The tree's items as "label=state".
inline std::vector<std::wstring> Queues(CWnd* dialog) {
  CQueuesCtrl* tree = Tree(dialog);
  std::vector<std::wstring> out;
  // Only top-level items are read, the root and then each sibling, so children are not listed; the
  // state is GetCheckState's number, which the dialog tests read as 1 unchecked and 2 checked.
  for (HTREEITEM item = tree->GetRootItem(); item != nullptr; item = tree->GetNextSiblingItem(item)) {
    out.push_back(tree->GetItemText(item).GetStdString() + L"=" + std::to_wstring(tree->GetCheckState(item)));
  }
  return out;
}

inline void CheckQueue(CWnd* dialog, const wchar_t* label, bool check) {
  CQueuesCtrl* tree = Tree(dialog);
  // Every top-level item whose text equals the label exactly is set, and with no match nothing
  // changes.
  for (HTREEITEM item = tree->GetRootItem(); item != nullptr; item = tree->GetNextSiblingItem(item)) {
    if (tree->GetItemText(item) == label) tree->SetCheckState(item, check ? CQueuesCtrl::kChecked : CQueuesCtrl::kUnchecked);
  }
}

inline void Fill(CWnd* d, const wchar_t* name, const wchar_t* password, const wchar_t* confirm, const wchar_t* email) {
  uitest::SetText(d, D::kName, name);
  uitest::SetText(d, D::kPassword, password);
  uitest::SetText(d, D::kConfirm, confirm);
  uitest::SetText(d, D::kEmail, email);
}

}  // namespace accountstest
