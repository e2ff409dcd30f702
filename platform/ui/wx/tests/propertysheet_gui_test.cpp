// Property sheets on a real display: a modal sheet's tabs chosen with the pointer, the keys and the harness, a
// page that fails its checks keeping its tab, Apply following the page's changes, OK; and a sheet shown as a
// child inside a dialog, as the settings dialog shows one, where Escape still reaches the dialog.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/ui/AfxWin.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CPropertySheet.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/uitest/UiTest.h"
#include "platform/ui/tests/UiFixture.h"

namespace {

// Template 110: a name and a count checked to 1..99; edits after the page is filled mark it modified.
class NamePage : public CPropertyPage {
 public:
  NamePage() : CPropertyPage(110u) { SetTemplateModule(UiFixtureBundle()); }
  CString m_text = L"Ann";
  int m_count = 7;
  int m_applied = 0;

 protected:
  BOOL OnInitDialog() override {
    CPropertyPage::OnInitDialog();
    m_filled = true;
    return TRUE;
  }
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, 1101, m_text);
    DDX_Text(dx, 1102, m_count);
    DDV_MinMaxInt(dx, m_count, 1, 99);
  }
  BOOL OnApply() override {
    ++m_applied;
    SetModified(FALSE);
    return TRUE;
  }
  void OnEdited() {
    if (m_filled) SetModified(TRUE);
  }
  bool m_filled = false;
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(NamePage, CPropertyPage)
  ON_EN_CHANGE(1101, OnEdited)
  ON_EN_CHANGE(1102, OnEdited)
END_MESSAGE_MAP()

class PlainPage : public CPropertyPage {
 public:
  explicit PlainPage(UINT templateId) : CPropertyPage(templateId) { SetTemplateModule(UiFixtureBundle()); }
};

TEST(PropertySheetGui, TabsByPointerKeysAndHarnessThenApplyAndOk) {
  NamePage names;
  PlainPage limits(111u);
  PlainPage logging(112u);
  CPropertySheet sheet(L"Server options");
  sheet.AddPage(&names);
  sheet.AddPage(&limits);
  sheet.AddPage(&logging);
  INT_PTR result = uitest::RunModal(sheet, [&](CWnd* d) {
    EXPECT_EQ(uitest::Text(d, 1101), CString(L"Ann"));
    EXPECT_TRUE(uitest::Focused(d, 1101));
    EXPECT_FALSE(uitest::Enabled(d, ID_APPLY_NOW));
    uitest::SetText(d, 1101, L"Bob");
    EXPECT_TRUE(uitest::Enabled(d, ID_APPLY_NOW));
    uitest::Screenshot(d, "propertysheet-names");

    // The pointer on the second tab.
    CRect tab;
    CTabCtrl* tabs = sheet.GetTabControl();
    ASSERT_TRUE(tabs->GetItemRect(1, &tab));
    uitest::PointerClick(tabs->m_hWnd, tab.CenterPoint().x, tab.CenterPoint().y);
    uitest::WaitFor([&] { return uitest::Selection(d, AFX_IDC_TAB_CONTROL) == 1; });
    EXPECT_EQ(uitest::Selection(d, AFX_IDC_TAB_CONTROL), 1);
    EXPECT_TRUE(uitest::Visible(d, 1111));
    EXPECT_FALSE(uitest::Visible(d, 1101));
    uitest::Screenshot(d, "propertysheet-limits");

    // The arrow key on the focused tabs.
    uitest::KeyTo(d, AFX_IDC_TAB_CONTROL, VK_RIGHT);
    uitest::WaitFor([&] { return uitest::Selection(d, AFX_IDC_TAB_CONTROL) == 2; });
    EXPECT_EQ(uitest::Selection(d, AFX_IDC_TAB_CONTROL), 2);
    EXPECT_TRUE(uitest::Visible(d, 1121));

    // A bad count keeps its page.
    uitest::Select(d, AFX_IDC_TAB_CONTROL, 0);
    uitest::SetText(d, 1102, L"0");
    uitest::AnswerBox(L"between 1 and 99", IDOK);
    uitest::Select(d, AFX_IDC_TAB_CONTROL, 1);
    EXPECT_EQ(uitest::Selection(d, AFX_IDC_TAB_CONTROL), 0);
    EXPECT_TRUE(uitest::Focused(d, 1102));
    uitest::SetText(d, 1102, L"12");

    uitest::Click(d, ID_APPLY_NOW);
    EXPECT_EQ(names.m_applied, 1);
    EXPECT_FALSE(uitest::Enabled(d, ID_APPLY_NOW));
    uitest::Click(d, IDOK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(names.m_applied, 2);
  EXPECT_EQ(names.m_text, CString(L"Bob"));
  EXPECT_EQ(names.m_count, 12);
  EXPECT_EQ(uitest::Boxes().size(), 1u);
  uitest::ClearBoxes();
  EXPECT_EQ(names.m_hWnd, nullptr);  // the pages' windows went with the sheet
}

// A dialog that shows a sheet in place of its hidden placeholder, as the settings dialog does with its pages.
class HostDlg : public CDialog {
 public:
  HostDlg() : CDialog(113u, nullptr) { SetTemplateModule(UiFixtureBundle()); }
  CPropertySheet m_sheet;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    m_sheet.Create(this, WS_CHILD | WS_VISIBLE, 0);
    m_sheet.ModifyStyle(WS_BORDER | WS_THICKFRAME, 0);
    m_sheet.ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    CRect r;
    GetDlgItem(1130)->GetWindowRect(&r);
    ScreenToClient(&r);
    m_sheet.MoveWindow(&r);
    return TRUE;
  }
};

TEST(PropertySheetGui, ChildSheetInsideADialog) {
  NamePage names;
  PlainPage limits(111u);
  HostDlg host;
  host.m_sheet.AddPage(&names);
  host.m_sheet.AddPage(&limits);
  INT_PTR result = uitest::RunModal(host, [&](CWnd* d) {
    EXPECT_EQ(uitest::Text(d, 1101), CString(L"Ann"));
    CRect placeholder, tabs;
    d->GetDlgItem(1130)->GetWindowRect(&placeholder);
    host.m_sheet.GetTabControl()->GetWindowRect(&tabs);
    EXPECT_EQ(tabs, placeholder);
    uitest::Screenshot(d, "propertysheet-child-names");
    uitest::Select(d, AFX_IDC_TAB_CONTROL, 1);
    EXPECT_TRUE(uitest::Visible(d, 1112));
    uitest::Screenshot(d, "propertysheet-child-limits");
    uitest::KeyTo(d, 1111, VK_ESCAPE);  // the dialog's, not the sheet's
  });
  EXPECT_EQ(result, IDCANCEL);
}

}  // namespace
