// The settings dialog under Xvfb with pages that record the page requests: a page never shown is never
// applied, the second of three refusing OK keeps the dialog open (the first applied, the third not asked),
// command 1141 applies without closing, a page refusing to be left keeps its item, the tree built from page
// parents and parent captions, caption-only records, and pages added after the window exists refused.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Gui/GuiResources.h"
#include "family/qelplatform/Tracer.h"
#include "monitor/core/CSettingsDialog.h"
#include "monitor/core/PageProtocol.h"
#include "monitor/core/tests/SettingsFixtureBundle.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/WindowClasses.h"
#include "platform/ui/uitest/UiTest.h"
#include "platform/ui/uitest/UiTree.h"
#include "platform/win/Utf8.h"
#include "tests/harness/RepositoryBundles.h"

namespace {

// Control IDs the uitest helpers look up inside the running dialog: the page tree, and the caption
// bar whose text follows the page that is shown.
constexpr int kTree = CSettingsDialog::IDC_PAGE_TREE, kBanner = CSettingsDialog::IDC_CAPTION_BAR;

// One log shared by every TestPage and every test; a function-local static, so pages made before a
// test still find it, and SetUp clears it so each test sees only its own events.
std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}

// A page that says what it is asked and answers as the test sets it.
class TestPage : public CDialog {
 public:
  // DECLARE_DYNCREATE lets the dialog build a TestPage itself from RUNTIME_CLASS, as AddRootPage
  // and AddPage do; pages built that way are the dialog's to delete.
  DECLARE_DYNCREATE(TestPage)
  TestPage() : CDialog(900) { SetTemplateModule(SettingsFixtureBundle()); }
  // Logging the deletion shows which pages the dialog deleted: in the first test only Alpha, the
  // one it built.
  ~TestPage() override { Events().push_back("deleted " + m_name); }
  std::string m_name = "?";
  LRESULT m_leave = 0;  // non-zero keeps the page
  LRESULT m_apply = 1;  // 0 refuses OK

 protected:
  // The base runs first so the template's controls exist before item 901 gets the text naming the
  // page.
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    SetDlgItemText(901, CString(amwin::FromUtf8("This is page " + m_name).c_str()));
    return TRUE;
  }
  // Logged before answering, so a refused leave shows in the events just as an allowed one does.
  LRESULT OnQueryLeave(WPARAM, LPARAM) {
    Events().push_back("leave " + m_name);
    return m_leave;
  }
  // Logged before answering, so the events show the order in which pages were asked and where
  // asking stopped.
  LRESULT OnApply(WPARAM, LPARAM) {
    Events().push_back("apply " + m_name);
    return m_apply;
  }
  DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(TestPage, CDialog)
BEGIN_MESSAGE_MAP(TestPage, CDialog)
  ON_MESSAGE(WM_PAGE_QUERYLEAVE, OnQueryLeave)
  ON_MESSAGE(WM_PAGE_APPLY, OnApply)
END_MESSAGE_MAP()

TestPage* Named(CWnd* page, const char* name) {
  // The page handed here was built from RUNTIME_CLASS(TestPage), so the downcast holds; naming it
  // makes its events read as that page.
  auto* test = static_cast<TestPage*>(page);
  test->m_name = name;
  return test;
}

// Reads the whole trace file at each call, so the text holds everything traced so far, not only
// what the current test caused.
std::string TraceText() {
  std::ifstream in(Tracer::GetInstance().GetFilePath());
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Each test builds its own dialog; the fixture supplies the resource setup and an image list for
// the tree.
class SettingsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseRepositoryBundles();
    // The resource handle must be set before the image list below is created, since Create with a
    // mask colour loads its bitmap from the current resources.
    AfxSetResourceHandle(amGuiResources());
    // TestPage's template comes from this bundle, so nothing can be shown without it.
    ASSERT_NE(nullptr, SettingsFixtureBundle());
    Events().clear();
    ASSERT_TRUE(images_.Create(131, 16, 10, RGB(255, 0, 255)));
  }
  // Kept in the fixture so it outlives the dialog that draws its tree items from it.
  CImageList images_;
};

// Alpha is built by the dialog, Beta sits under Alpha, Gamma is top level and never selected; OK
// asks Alpha to be left, then applies the two shown pages in tree order.
TEST_F(SettingsDialogTest, NeverShownPageIsNotApplied) {
  CSettingsDialog dialog;
  // An empty parent caption puts Alpha at the top; AddRootPage returns the page it built.
  TestPage* alpha = Named(dialog.AddRootPage(RUNTIME_CLASS(TestPage), L"Alpha", 900, 11, L"", 22), "Alpha");
  TestPage beta, gamma;
  beta.m_name = "Beta";
  gamma.m_name = "Gamma";
  // Passing alpha as parent nests Beta under Alpha; the object itself stays the test's.
  ASSERT_TRUE(dialog.AddPageObject(&beta, L"Beta", 900, 12, alpha, 10));
  ASSERT_TRUE(dialog.AddPageObject(&gamma, L"Gamma", 900, 13, nullptr, 11));
  dialog.SetTitle(L"Server Configuration");
  dialog.SetImageList(&images_, TVSIL_NORMAL);
  INT_PTR result = uitest::RunModal(dialog, [&](CWnd* d) {
    CString title;
    d->GetWindowText(title);
    EXPECT_EQ(CString(L"Server Configuration"), title);
    EXPECT_EQ(CString(L"Alpha"), uitest::Text(d, kBanner));  // the first page shows at once
    // The first page is selected and shown as soon as the dialog opens, without any click.
    EXPECT_EQ(uitest::TreeItem(d, kTree, {L"Alpha"}), uitest::TreeSelection(d, kTree));
    uitest::Screenshot(d, "settings-first-page");
    EXPECT_TRUE(uitest::SelectTreeItem(d, kTree, {L"Alpha", L"Beta"}));
    EXPECT_EQ(CString(L"Beta"), uitest::Text(d, kBanner));
    // Alpha is hidden, not destroyed, which is why OK can still apply it.
    EXPECT_FALSE(::IsWindowVisible(alpha->m_hWnd));
    // A page never selected never gets a window, so OK cannot ask it.
    EXPECT_EQ(nullptr, gamma.m_hWnd);
    uitest::Screenshot(d, "settings-second-page");
    uitest::Click(d, IDOK);
  });
  EXPECT_EQ(IDOK, result);
  // Alpha was the dialog's to delete; Beta and Gamma stay the test's.
  EXPECT_EQ((std::vector<std::string>{"leave Alpha", "apply Alpha", "apply Beta", "deleted Alpha"}), Events());
  // Beta's window is gone after the dialog closes, though the object lives on.
  EXPECT_EQ(nullptr, beta.m_hWnd);
}

TEST_F(SettingsDialogTest, SecondOfThreeRefusingOkKeepsTheDialogOpen) {
  CSettingsDialog dialog;
  TestPage a, b, c;
  a.m_name = "A";
  b.m_name = "B";
  c.m_name = "C";
  // B refuses OK; A before it and C after it accept.
  b.m_apply = 0;
  dialog.AddPageObject(&a, L"A", 900, 1, nullptr, 12);
  dialog.AddPageObject(&b, L"B", 900, 2, nullptr, 12);
  dialog.AddPageObject(&c, L"C", 900, 3, nullptr, 12);
  dialog.SetImageList(&images_, TVSIL_NORMAL);
  INT_PTR result = uitest::RunModal(dialog, [&](CWnd* d) {
    uitest::SelectTreeItem(d, kTree, {L"B"});
    uitest::SelectTreeItem(d, kTree, {L"C"});
    // Selecting B and C asked the current page to be left each time; clearing drops those events
    // so only the apply requests remain.
    Events().clear();
    uitest::Click(d, IDOK);
    // Asking stops at the first refusal: C, though shown, is never asked.
    EXPECT_EQ((std::vector<std::string>{"apply A", "apply B"}), Events());
    EXPECT_TRUE(::IsWindow(d->m_hWnd));
    EXPECT_NE(nullptr, c.m_hWnd);
    uitest::Screenshot(d, "settings-ok-refused");
    // 1141 asks every page and stays open.
    b.m_apply = 1;
    Events().clear();
    // Sent straight to the dialog as a command, with the command id in wParam.
    d->SendMessage(WM_COMMAND, CSettingsDialog::IDC_APPLY_ALL, 0);
    EXPECT_EQ((std::vector<std::string>{"apply A", "apply B", "apply C"}), Events());
    EXPECT_TRUE(::IsWindow(d->m_hWnd));
    Events().clear();
    uitest::Click(d, IDCANCEL);
  });
  EXPECT_EQ(IDCANCEL, result);
  EXPECT_TRUE(Events().empty());  // Cancel asks nobody
  // Cancel destroys the page windows even though it applies nothing.
  EXPECT_EQ(nullptr, a.m_hWnd);
}

TEST_F(SettingsDialogTest, RefusedLeaveKeepsTheSelection) {
  CSettingsDialog dialog;
  TestPage a, b, notInTree;
  a.m_name = "A";
  b.m_name = "B";
  // A refuses to be left, so no other page can be shown.
  a.m_leave = 1;
  dialog.AddPageObject(&a, L"A", 900, 1, nullptr, 12);
  dialog.AddPageObject(&b, L"B", 900, 2, nullptr, 12);
  INT_PTR result = uitest::RunModal(dialog, [&](CWnd* d) {
    auto* settings = static_cast<CSettingsDialog*>(d);
    // SelectTreeItem reports false when the selection does not move.
    EXPECT_FALSE(uitest::SelectTreeItem(d, kTree, {L"B"}));
    EXPECT_EQ(uitest::TreeItem(d, kTree, {L"A"}), uitest::TreeSelection(d, kTree));
    EXPECT_EQ(CString(L"A"), uitest::Text(d, kBanner));
    // B is never created, since the leave is refused before B would be shown.
    EXPECT_EQ(nullptr, b.m_hWnd);
    settings->ShowPage(&b);  // as a link asks: refused the same way
    EXPECT_EQ(nullptr, b.m_hWnd);
    // A page not in the tree and a null page are both refused; only the null one leaves an
    // assertion line in the trace.
    settings->ShowPage(&notInTree);
    settings->ShowPage(nullptr);
    EXPECT_NE(std::string::npos, TraceText().find("ASSERT(pPage) false at SettingsDlg"));
    uitest::Screenshot(d, "settings-leave-refused");
    a.m_leave = 0;
    settings->ShowPage(&b);
    EXPECT_EQ(uitest::TreeItem(d, kTree, {L"B"}), uitest::TreeSelection(d, kTree));
    EXPECT_EQ(CString(L"B"), uitest::Text(d, kBanner));
    uitest::Click(d, IDCANCEL);
  });
  EXPECT_EQ(IDCANCEL, result);
  EXPECT_EQ(nullptr, notInTree.m_hWnd);
}

// Parents are given either as a page or as a caption; the outline shows where each record lands.
TEST_F(SettingsDialogTest, TreeFromParentsAndCaptionsAndAddingLateRefused) {
  CSettingsDialog dialog;
  TestPage general, child, byCaption;
  general.m_name = "General";
  child.m_name = "Child";
  byCaption.m_name = "ByCaption";
  dialog.AddPageObject(&general, L"General", 900, 1, nullptr, 22);
  dialog.AddPageObject(&child, L"Child of general", 900, 2, &general, 10);
  // A null class and a parent caption that matches nothing: no page is returned, yet the record is
  // kept and shows at the top level, last.
  CWnd* orphan = dialog.AddRootPage(nullptr, L"Not built yet", 900, 3, L"No Such Caption", 12);
  EXPECT_EQ(nullptr, orphan);
  // "GENERAL" finds the page captioned "General", so the caption match ignores case.
  dialog.AddRootPageObject(&byCaption, L"Under general by caption", 900, 4, L"GENERAL", 11);
  dialog.AddPage(nullptr, L"Caption only under child", 900, 5, &child, 31);
  dialog.SetImageList(&images_, TVSIL_NORMAL);
  // Five records: General, Child, the caption-only orphan, ByCaption and the caption-only record
  // under Child.
  EXPECT_EQ(5, dialog.GetPageCount());
  INT_PTR result = uitest::RunModal(dialog, [&](CWnd* d) {
    auto* settings = static_cast<CSettingsDialog*>(d);
    // Two spaces per level; within each parent, items keep the order they were added in.
    EXPECT_EQ((std::vector<std::wstring>{L"General", L"  Child of general", L"    Caption only under child",
                                         L"  Under general by caption", L"Not built yet"}),
              uitest::TreeOutline(d, kTree));
    // A record without a page shows its caption only; leaving it needs nobody's leave.
    EXPECT_TRUE(uitest::SelectTreeItem(d, kTree, {L"Not built yet"}));
    EXPECT_EQ(CString(L"Not built yet"), uitest::Text(d, kBanner));
    uitest::Screenshot(d, "settings-caption-only");
    EXPECT_TRUE(uitest::SelectTreeItem(d, kTree, {L"General", L"Under general by caption"}));
    EXPECT_EQ(CString(L"Under general by caption"), uitest::Text(d, kBanner));
    // A double click does not fold a branch.
    HTREEITEM top = uitest::TreeItem(d, kTree, {L"General"});
    auto* tree = static_cast<CTreeCtrl*>(uitest::Control(d, kTree));
    POINT p{};
    // The point is on General's label, so the double click hits the item itself.
    ASSERT_TRUE(amui::TreeItemPoint(tree->m_hWnd, top, amui::TreePart::Label, p));
    amui::InputMouse(tree->m_hWnd, WM_LBUTTONDBLCLK, p, MK_LBUTTON);
    EXPECT_EQ(TVIS_EXPANDED, tree->GetItemState(top, TVIS_EXPANDED));
    // The window exists: nothing more is added.
    TestPage late;
    // Once the window exists all three ways of adding refuse, the count stays at five and the
    // trace shows the assertion.
    EXPECT_EQ(nullptr, settings->AddPage(RUNTIME_CLASS(TestPage), L"Late", 900, 6, nullptr, 0));
    EXPECT_FALSE(settings->AddPageObject(&late, L"Late", 900, 6, nullptr, 0));
    EXPECT_EQ(nullptr, settings->AddRootPage(RUNTIME_CLASS(TestPage), L"Late", 900, 6, L"", 0));
    EXPECT_EQ(5, settings->GetPageCount());
    EXPECT_NE(std::string::npos, TraceText().find("ASSERT(0) false at SettingsDlg"));
    uitest::Screenshot(d, "settings-tree");
    uitest::Click(d, IDCANCEL);
  });
  EXPECT_EQ(IDCANCEL, result);
}

}  // namespace
