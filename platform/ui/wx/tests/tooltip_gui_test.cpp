// Tool tips on a real display: the pointer resting on a dialog's control shows the tip the dialog gives for it,
// moving on changes or hides it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/ui/AfxWin.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CToolTipCtrl.h"
#include "platform/ui/uitest/UiTest.h"
#include "platform/ui/tests/UiFixture.h"

namespace {

// Template 100; each control's tip is the string whose id is the control's, as the settings pages give them.
class TipsDlg : public CDialog {
 public:
  TipsDlg() : CDialog(100u, nullptr) { SetTemplateModule(UiFixtureBundle()); }

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    EnableToolTips(TRUE);
    return TRUE;
  }
  BOOL OnToolTipNotify(UINT, NMHDR* header, LRESULT*) {
    auto* info = reinterpret_cast<TOOLTIPTEXT*>(header);
    if (info->uFlags & TTF_IDISHWND) {
      info->lpszText = MAKEINTRESOURCEW(::GetDlgCtrlID(reinterpret_cast<HWND>(header->idFrom)));
      info->hinst = UiFixtureBundle();
    }
    return TRUE;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TipsDlg, CDialog)
  ON_NOTIFY_EX(TTN_NEEDTEXT, 0, OnToolTipNotify)
END_MESSAGE_MAP()

TEST(ToolTipGui, ThePointerRestingOnAControlShowsItsTip) {
  TipsDlg dlg;
  uitest::RunModal(dlg, [](CWnd* d) {
    uitest::PointerTo(uitest::Find(d, 1002), 6, 6);
    EXPECT_TRUE(uitest::WaitFor([] { return uitest::ToolTip() == L"Number of items, 1 to 99"; }));
    uitest::Screenshot(d, "tooltip-count");
    uitest::PointerTo(uitest::Find(d, 1001), 6, 6);  // no string for the name: its tip goes
    EXPECT_TRUE(uitest::WaitFor([] { return uitest::ToolTip().empty(); }));
    uitest::PointerTo(uitest::Find(d, 1002), 8, 6);
    EXPECT_TRUE(uitest::WaitFor([] { return !uitest::ToolTip().empty(); }));
    uitest::PointerAway();
    EXPECT_TRUE(uitest::WaitFor([] { return uitest::ToolTip().empty(); }));
    uitest::Click(d, IDCANCEL);
  });
}

}  // namespace
