// Property sheets and the tab control without a display: pages made on first showing, leaving a page that
// fails its checks, OK / Apply / Cancel across the pages made so far, Apply following SetModified, a child
// sheet following its size, and the tab control's items, current tab and user choice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/AfxWin.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CPropertySheet.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/WindowClasses.h"
#include "platform/ui/tests/UiFixture.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

// Shared, ordered log of page callbacks as "name:event". Each test clears it right before the
// steps whose order it checks.
std::vector<std::string> g_calls;

// Page that logs each callback under its name and defers to the base class. `m_apply` and
// `m_queryCancel` let a test make one page refuse Apply or Cancel.
class TestPage : public CPropertyPage {
 public:
  TestPage(UINT templateId, std::string name) : CPropertyPage(templateId), m_name(std::move(name)) {
    // The page template is read from the fixture bundle, where templates 110 to 112 live.
    SetTemplateModule(UiFixtureBundle());
  }
  BOOL m_apply = TRUE;
  BOOL m_queryCancel = TRUE;

 protected:
  BOOL OnSetActive() override {
    g_calls.push_back(m_name + ":set");
    return CPropertyPage::OnSetActive();
  }
  BOOL OnKillActive() override {
    g_calls.push_back(m_name + ":kill");
    return CPropertyPage::OnKillActive();
  }
  BOOL OnApply() override {
    g_calls.push_back(m_name + ":apply");
    // When `m_apply` is FALSE, the && skips the base OnApply and the page refuses.
    return m_apply && CPropertyPage::OnApply();
  }
  BOOL OnQueryCancel() override {
    g_calls.push_back(m_name + ":querycancel");
    // Returning FALSE keeps the sheet open. The base class is not consulted.
    return m_queryCancel;
  }
  void OnReset() override { g_calls.push_back(m_name + ":reset"); }
  std::string m_name;
};

// Template 110: a name, a count checked to 1..99, a switch; an edit marks the page modified.
class GeneralPage : public TestPage {
 public:
  GeneralPage() : TestPage(110, "general") {}
  CString m_text = L"Ann";
  int m_count = 7;
  int m_enabled = 1;

 protected:
  // DDV_MinMaxInt checks the value DDX_Text has just read. If it fails, the exchange fails and the
  // sheet refuses to leave the page, as the second test shows.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, 1101, m_text);
    DDX_Text(dx, 1102, m_count);
    DDV_MinMaxInt(dx, m_count, 1, 99);
    DDX_Check(dx, 1103, m_enabled);
  }
  BOOL OnInitDialog() override {
    CPropertyPage::OnInitDialog();
    m_ready = true;  // filling the edits sent EN_CHANGE too
    return TRUE;
  }
  void OnEdited() {
    // Modified is marked only after OnInitDialog, so Apply starts disabled even though filling the
    // edits raised EN_CHANGE.
    if (m_ready) SetModified(TRUE);
  }
  bool m_ready = false;
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(GeneralPage, TestPage)
  ON_EN_CHANGE(1101, OnEdited)
  ON_EN_CHANGE(1102, OnEdited)
END_MESSAGE_MAP()

class Host : public CWnd {
 public:
  // Visible popup that gives a child sheet somewhere to live.
  Host() { CreateEx(0, L"TestHost", L"host", WS_POPUP | WS_VISIBLE, RECT{0, 0, 600, 400}, nullptr, 0); }
};

// Replaces message boxes while it lives: each text is recorded and answered with IDOK. The
// destructor removes the hook so no later test calls into a destroyed object.
struct Boxes {
  Boxes() {
    amui::SetMessageBoxHook([this](const amui::MessageBoxRequest& r) {
      texts.push_back(r.text);
      return IDOK;
    });
  }
  ~Boxes() { amui::SetMessageBoxHook(nullptr); }
  std::vector<std::wstring> texts;
};

// Reads one tab's text into a zeroed 64-character buffer. If GetItem fails, the test records it
// and the empty buffer comes back as "".
std::wstring TabText(CTabCtrl* tab, int index) {
  wchar_t buffer[64] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = buffer;
  item.cchTextMax = 64;
  EXPECT_TRUE(tab->GetItem(index, &item));
  return buffer;
}

TEST(PropertySheet, PagesAreMadeWhenFirstShownAndTheChildSheetFollowsItsSize) {
  g_calls.clear();
  Host host;
  GeneralPage general;
  TestPage limits(111, "limits");
  TestPage logging(112, "logging");
  // PSP_USETITLE makes the tab show pszTitle instead of the caption in template 112.
  logging.m_psp.dwFlags |= PSP_USETITLE;
  logging.m_psp.pszTitle = L"Logging";
  CPropertySheet sheet;
  sheet.AddPage(&general);
  sheet.AddPage(&limits);
  sheet.AddPage(&logging);
  // With a parent and WS_CHILD the sheet is embedded: tabs and pages, but no OK, Cancel or Apply
  // buttons.
  ASSERT_TRUE(sheet.Create(&host, WS_CHILD | WS_VISIBLE, 0));
  EXPECT_EQ(sheet.GetParent(), &host);
  EXPECT_EQ(sheet.GetDlgItem(IDOK), nullptr);  // a child sheet is all tabs
  CTabCtrl* tab = sheet.GetTabControl();
  ASSERT_NE(tab, nullptr);
  ASSERT_EQ(tab->GetItemCount(), 3);
  EXPECT_EQ(TabText(tab, 0), L"General");
  EXPECT_EQ(TabText(tab, 1), L"Limits");
  EXPECT_EQ(TabText(tab, 2), L"Logging");  // the page's own title over its template's caption

  // Create makes and activates only the first page; the other pages have no window until they are
  // first shown.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"general:set"}));
  ASSERT_NE(general.m_hWnd, nullptr);
  EXPECT_EQ(limits.m_hWnd, nullptr);
  EXPECT_EQ(logging.m_hWnd, nullptr);
  EXPECT_EQ(general.GetParent(), &sheet);
  DWORD style = general.GetStyle();
  EXPECT_TRUE(style & WS_CHILD);
  EXPECT_FALSE(style & (WS_CAPTION | WS_DISABLED));
  EXPECT_TRUE(general.IsWindowVisible());
  // "Ann" has three characters, so a length of 3 shows the members were exchanged into the
  // controls during OnInitDialog.
  EXPECT_EQ(general.GetDlgItem(1101)->GetWindowTextLength(), 3);  // OnInitDialog filled it

  g_calls.clear();
  // Acts as a user's tab click: the old page gets OnKillActive, then the new page is made and gets
  // OnSetActive.
  EXPECT_TRUE(amui::InputTabSelect(tab->m_hWnd, 1));
  EXPECT_EQ(g_calls, (std::vector<std::string>{"general:kill", "limits:set"}));
  EXPECT_EQ(sheet.GetActiveIndex(), 1);
  EXPECT_EQ(sheet.GetActivePage(), &limits);
  EXPECT_FALSE(general.IsWindowVisible());
  EXPECT_TRUE(limits.IsWindowVisible());
  EXPECT_EQ(tab->GetCurSel(), 1);

  // Moving the sheet makes the tab control fill its 420x330 client area. Every page already made
  // is then set to the tab's display area, converted from screen to sheet coordinates. That holds
  // for the page made before the move and the one made after.
  sheet.MoveWindow(5, 5, 420, 330);
  CRect tabRect;
  tab->GetClientRect(&tabRect);
  EXPECT_EQ(tabRect, CRect(0, 0, 420, 330));
  RECT display{0, 0, 420, 330};
  tab->AdjustRect(FALSE, &display);
  for (CPropertyPage* page : {static_cast<CPropertyPage*>(&general), static_cast<CPropertyPage*>(&limits)}) {
    CRect r;
    page->GetWindowRect(&r);
    sheet.ScreenToClient(&r);
    EXPECT_EQ(r, CRect(display));
  }
  // The display area starts below the row of tabs, so its top is above 0.
  EXPECT_GT(display.top, 0);
  // Destroying the sheet destroys every page window it made; the page objects stay alive.
  sheet.DestroyWindow();
  EXPECT_EQ(general.m_hWnd, nullptr);
  EXPECT_EQ(limits.m_hWnd, nullptr);
}

TEST(PropertySheet, APageThatFailsItsChecksIsNotLeft) {
  Boxes boxes;
  g_calls.clear();
  Host host;
  GeneralPage general;
  TestPage limits(111, "limits");
  CPropertySheet sheet;
  sheet.AddPage(&general);
  sheet.AddPage(&limits);
  ASSERT_TRUE(sheet.Create(&host, WS_CHILD | WS_VISIBLE, 0));
  CTabCtrl* tab = sheet.GetTabControl();

  // 0 is outside 1..99, so leaving fails. The range message goes to Boxes, the tab stays on 0,
  // focus moves to the bad edit, and limits is never made.
  amui::InputText(general.GetDlgItem(1102)->m_hWnd, L"0");
  EXPECT_FALSE(amui::InputTabSelect(tab->m_hWnd, 1));
  EXPECT_EQ(boxes.texts, std::vector<std::wstring>{L"Please enter an integer between 1 and 99."});
  EXPECT_EQ(tab->GetCurSel(), 0);
  EXPECT_TRUE(general.IsWindowVisible());
  EXPECT_EQ(limits.m_hWnd, nullptr);
  EXPECT_EQ(CWnd::GetFocus(), general.GetDlgItem(1102));
  // A switch asked for in code is refused by the same checks and returns FALSE.
  EXPECT_FALSE(sheet.SetActivePage(1));  // the program's switch is refused the same way
  EXPECT_EQ(sheet.GetActiveIndex(), 0);

  amui::InputText(general.GetDlgItem(1102)->m_hWnd, L"42");
  // With 42 in range, the switch succeeds and the exchange stores 42 into `m_count`.
  EXPECT_TRUE(sheet.SetActivePage(1));
  EXPECT_EQ(general.m_count, 42);
  EXPECT_EQ(tab->GetCurSel(), 1);
  // Shown again, the page shows its members as they are now.
  general.m_count = 5;
  g_calls.clear();
  // A page can be chosen by pointer as well as by index. OnSetActive refills the controls from the
  // members, so the edit shows 5.
  EXPECT_TRUE(sheet.SetActivePage(&general));
  EXPECT_EQ(g_calls, (std::vector<std::string>{"limits:kill", "general:set"}));
  CString count;
  general.GetDlgItemText(1102, count);
  EXPECT_EQ(count, CString(L"5"));
}

TEST(PropertySheet, OkApplyAndCancelAskThePagesMadeSoFar) {
  Boxes boxes;
  g_calls.clear();
  GeneralPage general;
  TestPage limits(111, "limits");
  TestPage logging(112, "logging");
  // The constructor's text becomes the caption. Create() with no arguments makes a top-level sheet
  // with OK, Cancel and Apply; Help appears only with PSH_HASHELP.
  CPropertySheet sheet(L"Options");
  sheet.AddPage(&general);
  sheet.AddPage(&limits);
  sheet.AddPage(&logging);
  ASSERT_TRUE(sheet.Create());
  CString caption;
  sheet.GetWindowText(caption);
  EXPECT_EQ(caption, CString(L"Options"));
  CWnd* ok = sheet.GetDlgItem(IDOK);
  CWnd* apply = sheet.GetDlgItem(ID_APPLY_NOW);
  ASSERT_NE(ok, nullptr);
  ASSERT_NE(apply, nullptr);
  ASSERT_NE(sheet.GetDlgItem(IDCANCEL), nullptr);
  EXPECT_EQ(sheet.GetDlgItem(IDHELP), nullptr);
  // Apply stays disabled until some page calls SetModified(TRUE).
  EXPECT_FALSE(apply->IsWindowEnabled());

  // Apply follows the pages' modified marks.
  amui::InputText(general.GetDlgItem(1101)->m_hWnd, L"Bob");
  // Typing raises EN_CHANGE, which reaches OnEdited, which marks the page modified.
  EXPECT_TRUE(apply->IsWindowEnabled());
  general.SetModified(FALSE);
  // Clearing the mark on the only modified page disables Apply again.
  EXPECT_FALSE(apply->IsWindowEnabled());
  amui::InputText(general.GetDlgItem(1101)->m_hWnd, L"Bo");
  EXPECT_TRUE(apply->IsWindowEnabled());

  // Three pages made, the second refuses: the first applied, the third not asked, the refusing page shown.
  ASSERT_TRUE(sheet.SetActivePage(1));
  ASSERT_TRUE(sheet.SetActivePage(2));
  limits.m_apply = FALSE;
  g_calls.clear();
  amui::InputClick(ok->m_hWnd);
  // OK first kills the active page (logging), then applies the pages in order. When limits
  // refuses, logging is not asked, limits is shown again and the sheet stays open. `m_text` holds
  // "Bo" from leaving general earlier, and the refusal leaves Apply enabled.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"logging:kill", "general:apply", "limits:apply", "limits:set"}));
  EXPECT_TRUE(sheet.IsWindowVisible());
  EXPECT_EQ(sheet.GetActivePage(), &limits);
  EXPECT_EQ(general.m_text, CString(L"Bo"));
  EXPECT_TRUE(apply->IsWindowEnabled());

  limits.m_apply = TRUE;
  g_calls.clear();
  amui::InputClick(apply->m_hWnd);
  // Apply runs the same sequence starting with the active page. Here every page accepts, so Apply
  // is disabled and the sheet stays open.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"limits:kill", "general:apply", "limits:apply", "logging:apply"}));
  EXPECT_FALSE(apply->IsWindowEnabled());
  EXPECT_TRUE(sheet.IsWindowVisible());

  // Cancel: the shown page may keep the sheet open; then every page made is reset.
  limits.m_queryCancel = FALSE;
  g_calls.clear();
  // Cancel asks only the active page. Its FALSE stops before any reset, though PressButton itself
  // reports TRUE.
  EXPECT_TRUE(sheet.PressButton(PSBTN_CANCEL));
  EXPECT_EQ(g_calls, (std::vector<std::string>{"limits:querycancel"}));
  EXPECT_TRUE(sheet.IsWindowVisible());
  limits.m_queryCancel = TRUE;
  g_calls.clear();
  // Escape in a page control acts as Cancel. After the query passes, every page made so far is
  // reset in page order and the sheet is hidden.
  amui::InputKey(limits.GetDlgItem(1111)->m_hWnd, WM_KEYDOWN, VK_ESCAPE, true);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"limits:querycancel", "general:reset", "limits:reset", "logging:reset"}));
  EXPECT_FALSE(sheet.IsWindowVisible());
  // None of the steps in this test raised a message box.
  EXPECT_TRUE(boxes.texts.empty());
}

TEST(PropertySheet, OkAsksNoPageThatWasNeverShown) {
  g_calls.clear();
  GeneralPage general;
  TestPage limits(111, "limits");
  // The third argument makes page index 1 the start page. PSH_NOAPPLYNOW drops Apply and
  // PSH_HASHELP adds Help.
  CPropertySheet sheet(L"Options", nullptr, 1);
  sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW | PSH_HASHELP;
  sheet.AddPage(&general);
  sheet.AddPage(&limits);
  ASSERT_TRUE(sheet.Create());
  EXPECT_EQ(sheet.GetDlgItem(ID_APPLY_NOW), nullptr);
  EXPECT_NE(sheet.GetDlgItem(IDHELP), nullptr);
  EXPECT_EQ(sheet.GetActivePage(), &limits);  // the start page
  EXPECT_EQ(general.m_hWnd, nullptr);
  g_calls.clear();
  // Return in a page presses the sheet's default button.
  amui::InputKey(limits.GetDlgItem(1111)->m_hWnd, WM_KEYDOWN, VK_RETURN, true);
  // Return presses OK, the default button. Only limits is killed and applied; general, which has
  // no window, is not asked.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"limits:kill", "limits:apply"}));
  EXPECT_FALSE(sheet.IsWindowVisible());
}

// Records the tab control's notifications and answers TCN_SELCHANGING with `refuse`.
class TabParent : public CWnd {
 public:
  TabParent() { CreateEx(0, L"TestTabParent", L"", WS_POPUP, RECT{0, 0, 400, 200}, nullptr, 0); }
  std::vector<std::pair<UINT, int>> notes;
  BOOL refuse = FALSE;
  CTabCtrl* tab = nullptr;

 protected:
  BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    // The current selection is logged with each code, which shows whether a notification came
    // before or after the change.
    notes.emplace_back(header->code, tab->GetCurSel());
    *result = header->code == TCN_SELCHANGING ? refuse : 0;
    return TRUE;
  }
};

TEST(TabControl, ItemsCurrentTabAndTheUsersChoice) {
  TabParent parent;
  CTabCtrl tab;
  parent.tab = &tab;
  ASSERT_TRUE(tab.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{0, 0, 300, 150}, &parent, 77));
  // An empty control has no current tab (-1); the first insert makes it current.
  EXPECT_EQ(tab.GetCurSel(), -1);
  EXPECT_EQ(tab.InsertItem(0, L"Direct"), 0);
  EXPECT_EQ(tab.GetCurSel(), 0);
  EXPECT_EQ(tab.InsertItem(5, L"Outlying"), 1);  // past the end appends
  // Inserting before the current tab shifts it: "Direct" moves from index 0 to 1, and the current
  // index moves with it.
  EXPECT_EQ(tab.InsertItem(0, L"First"), 0);     // before the current tab: it moves along
  EXPECT_EQ(tab.GetCurSel(), 1);
  EXPECT_EQ(TabText(&tab, 1), L"Direct");

  // The program's choice tells nobody; the user's asks first.
  EXPECT_EQ(tab.SetCurSel(2), 1);
  EXPECT_TRUE(parent.notes.empty());
  CRect first;
  ASSERT_TRUE(tab.GetItemRect(0, &first));
  amui::InputMouse(tab.m_hWnd, WM_LBUTTONDOWN, first.CenterPoint(), MK_LBUTTON);
  // A click on tab 0 asks first while 2 is still current, then reports the change once 0 is
  // current. It also takes the focus.
  EXPECT_EQ(parent.notes, (std::vector<std::pair<UINT, int>>{{TCN_SELCHANGING, 2}, {TCN_SELCHANGE, 0}}));
  EXPECT_EQ(CWnd::GetFocus(), &tab);
  parent.notes.clear();
  parent.refuse = TRUE;
  tab.SendMessage(WM_KEYDOWN, VK_RIGHT);
  // With the change refused, only the question is sent and the selection stays on 0.
  EXPECT_EQ(parent.notes, (std::vector<std::pair<UINT, int>>{{TCN_SELCHANGING, 0}}));
  EXPECT_EQ(tab.GetCurSel(), 0);
  parent.refuse = FALSE;
  parent.notes.clear();
  tab.SendMessage(WM_KEYDOWN, VK_RIGHT);
  EXPECT_EQ(tab.GetCurSel(), 1);
  tab.SendMessage(WM_KEYDOWN, VK_LEFT);
  tab.SendMessage(WM_KEYDOWN, VK_LEFT);  // nothing left of the first tab
  EXPECT_EQ(tab.GetCurSel(), 0);
  // Four notes: a pair for the right move and a pair for the first left. The second left, at tab
  // 0, sends nothing.
  EXPECT_EQ(parent.notes.size(), 4u);

  // Hit tests, and the display area inside the frame and below the tabs.
  TCHITTESTINFO hit{first.CenterPoint(), 0};
  EXPECT_EQ(tab.HitTest(&hit), 0);
  EXPECT_EQ(hit.flags, TCHT_ONITEM);
  // The point (150, 100) lies below the tabs, so no tab is hit.
  hit.pt = CPoint(150, 100);
  EXPECT_EQ(tab.HitTest(&hit), -1);
  EXPECT_EQ(hit.flags, TCHT_NOWHERE);
  RECT r{0, 0, 300, 150};
  tab.AdjustRect(FALSE, &r);
  EXPECT_GT(r.top, first.bottom);
  // AdjustRect(TRUE) undoes AdjustRect(FALSE) exactly, giving back the whole window rectangle.
  tab.AdjustRect(TRUE, &r);
  EXPECT_EQ(CRect(r), CRect(0, 0, 300, 150));

  // Deleting keeps the current tab where it can.
  tab.SetCurSel(2);
  EXPECT_TRUE(tab.DeleteItem(0));
  EXPECT_EQ(tab.GetCurSel(), 1);
  EXPECT_TRUE(tab.DeleteItem(1));
  EXPECT_EQ(tab.GetCurSel(), 0);
  // Index 3 is past the end, so the delete fails.
  EXPECT_FALSE(tab.DeleteItem(3));
  EXPECT_TRUE(tab.DeleteAllItems());
  EXPECT_EQ(tab.GetCurSel(), -1);
  EXPECT_EQ(tab.GetItemCount(), 0);
}

TEST(TabControl, DrawsEveryTabsText) {
  TabParent parent;
  CTabCtrl tab;
  parent.tab = &tab;
  ASSERT_TRUE(tab.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 300, 150}, &parent, 77));
  tab.InsertItem(0, L"Direct");
  tab.InsertItem(1, L"Outlying");
  // Paints the control into a software DC whose drawn text and pixels can be read back.
  std::unique_ptr<amui::SoftwareDc> dc = amui::PaintHeadless(tab.m_hWnd);
  std::wstring all = dc->AllText();
  EXPECT_NE(all.find(L"Direct"), std::wstring::npos);
  EXPECT_NE(all.find(L"Outlying"), std::wstring::npos);
  CRect second;
  tab.GetItemRect(1, &second);
  // The second tab's left edge, four pixels below its top, is drawn in the 3D highlight colour.
  EXPECT_EQ(dc->PixelAt(second.left, second.top + 4), GetSysColor(COLOR_3DHILIGHT));  // the tab's left edge
}

}  // namespace AM_UNITY_ID
}  // namespace
