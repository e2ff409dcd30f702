// Tool tips without a display: a window's tips asked of it per child (a text, the buffer, a string id), shown
// after the initial delay and hidden when the pointer leaves or presses; a tool-tip control's own tools,
// activation, colours and text updates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/AfxWin.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CToolTipCtrl.h"
#include "platform/ui/WindowClasses.h"
#include "platform/ui/tests/UiFixture.h"

namespace {

// Template 100 with tips: 1001 from the buffer, 1002 as a string id, 1005 as a text; 1003 has none.
class TipsDlg : public CDialog {
 public:
  TipsDlg() { SetTemplateModule(UiFixtureBundle()); }
  std::vector<NMTTDISPINFOW> asked;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    EnableToolTips(TRUE);
    return TRUE;
  }
  BOOL OnToolTipNotify(UINT, NMHDR* header, LRESULT* result) {
    auto* info = reinterpret_cast<TOOLTIPTEXT*>(header);
    asked.push_back(*info);
    UINT id = static_cast<UINT>(::GetDlgCtrlID(reinterpret_cast<HWND>(header->idFrom)));
    if (id == 1001) wcscpy(info->szText, L"Who the entry is for");
    if (id == 1002) {
      info->lpszText = MAKEINTRESOURCEW(id);
      info->hinst = UiFixtureBundle();
    }
    if (id == 1005) info->lpszText = const_cast<LPWSTR>(L"Opens another dialog");
    *result = 0;
    return TRUE;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TipsDlg, CDialog)
  ON_NOTIFY_EX_RANGE(TTN_NEEDTEXT, 0, 0xFFFF, OnToolTipNotify)
END_MESSAGE_MAP()

// The pointer rests on a window until the tip's initial delay ends.
void Rest(HWND window, HWND tip) {
  amui::InputMouse(window, WM_MOUSEMOVE, POINT{3, 3}, 0);
  amui::Send(tip, WM_TIMER, 1, 0);
}

TEST(ToolTips, AWindowsTipsAreAskedOfItPerChild) {
  TipsDlg dlg;
  ASSERT_TRUE(dlg.Create(100u, nullptr));
  dlg.ShowWindow(SW_SHOW);
  HWND tip = amui::WindowToolTip(dlg.m_hWnd);
  ASSERT_NE(tip, nullptr);
  HWND name = ::GetDlgItem(dlg.m_hWnd, 1001);

  amui::InputMouse(name, WM_MOUSEMOVE, POINT{3, 3}, 0);
  EXPECT_EQ(amui::ShownToolTipText(), L"");  // not before the delay
  amui::Send(tip, WM_TIMER, 1, 0);
  EXPECT_EQ(amui::ShownToolTipText(), L"Who the entry is for");
  EXPECT_TRUE(IsWindowVisible(tip));
  ASSERT_EQ(dlg.asked.size(), 1u);
  EXPECT_EQ(dlg.asked[0].hdr.hwndFrom, tip);
  EXPECT_EQ(dlg.asked[0].hdr.idFrom, reinterpret_cast<UINT_PTR>(name));
  EXPECT_TRUE(dlg.asked[0].uFlags & TTF_IDISHWND);
  amui::InputMouse(name, WM_MOUSEMOVE, POINT{6, 4}, 0);  // still on the same tool: it stays
  EXPECT_EQ(amui::ShownToolTipText(), L"Who the entry is for");

  struct Case {
    int id;
    const wchar_t* tip;
  };
  const Case cases[] = {
      {1002, L"Number of items, 1 to 99"},
      {1005, L"Opens another dialog"},
      {1003, L""},  // the window gave no text: no tip
  };
  for (const Case& c : cases) {
    Rest(::GetDlgItem(dlg.m_hWnd, c.id), tip);
    EXPECT_EQ(amui::ShownToolTipText(), c.tip) << c.id;
  }
  Rest(name, tip);
  EXPECT_EQ(amui::ShownToolTipText(), L"Who the entry is for");
  amui::InputMouse(dlg.m_hWnd, WM_MOUSEMOVE, POINT{1, 1}, 0);  // the dialog itself is no tool
  EXPECT_EQ(amui::ShownToolTipText(), L"");
  EXPECT_FALSE(IsWindowVisible(tip));
  Rest(name, tip);
  amui::InputMouse(name, WM_LBUTTONDOWN, POINT{3, 3}, MK_LBUTTON);
  EXPECT_EQ(amui::ShownToolTipText(), L"");

  dlg.DestroyWindow();
  EXPECT_FALSE(IsWindow(tip));  // the tips end with their window
}

TEST(ToolTips, ToolsOfAToolTipControl) {
  CWnd owner;
  owner.CreateEx(0, L"TipOwner", L"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 200}, nullptr, 0);
  CWnd button;
  button.CreateEx(0, L"Button", L"Go", WS_CHILD | WS_VISIBLE, RECT{10, 10, 80, 30}, &owner, 5);
  CToolTipCtrl tip;
  ASSERT_TRUE(tip.Create(&owner));
  EXPECT_TRUE(tip.AddTool(&button, L"Starts the run"));
  CRect area(100, 100, 200, 150);
  EXPECT_TRUE(tip.AddTool(&owner, L"The lower area", &area, 7));
  EXPECT_FALSE(tip.AddTool(&button, L"again"));  // one tool per window
  EXPECT_EQ(tip.GetToolCount(), 2);
  EXPECT_EQ(tip.GetTipBkColor(), GetSysColor(COLOR_INFOBK));
  tip.SetTipTextColor(RGB(255, 255, 255));
  tip.SetTipBkColor(RGB(0, 0, 128));
  EXPECT_EQ(tip.GetTipTextColor(), RGB(255, 255, 255));
  EXPECT_EQ(tip.GetTipBkColor(), RGB(0, 0, 128));

  // The pointer reaches the control without any relaying by the owner.
  Rest(button.m_hWnd, tip.m_hWnd);
  EXPECT_EQ(amui::ShownToolTipText(), L"Starts the run");
  tip.UpdateTipText(L"Starts the run now", &button);
  EXPECT_EQ(amui::ShownToolTipText(), L"Starts the run now");
  amui::InputMouse(owner.m_hWnd, WM_MOUSEMOVE, POINT{150, 120}, 0);
  amui::Send(tip.m_hWnd, WM_TIMER, 1, 0);
  EXPECT_EQ(amui::ShownToolTipText(), L"The lower area");
  std::unique_ptr<amui::SoftwareDc> dc = amui::PaintHeadless(tip.m_hWnd);
  EXPECT_EQ(dc->AllText(), L"The lower area");
  EXPECT_EQ(dc->PixelAt(2, 2), RGB(0, 0, 128));
  tip.DelTool(&owner, 7);
  EXPECT_EQ(amui::ShownToolTipText(), L"");
  EXPECT_EQ(tip.GetToolCount(), 1);

  tip.Activate(FALSE);
  Rest(button.m_hWnd, tip.m_hWnd);
  EXPECT_EQ(amui::ShownToolTipText(), L"");
  tip.Activate(TRUE);
  amui::InputMouse(owner.m_hWnd, WM_MOUSEMOVE, POINT{290, 190}, 0);
  Rest(button.m_hWnd, tip.m_hWnd);
  EXPECT_EQ(amui::ShownToolTipText(), L"Starts the run now");
  tip.Pop();
  EXPECT_EQ(amui::ShownToolTipText(), L"");
}

}  // namespace
