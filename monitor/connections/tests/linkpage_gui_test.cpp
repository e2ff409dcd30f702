// The "Email Connection Management" link page in a real settings dialog: a link click shows its page (made
// on first use), the extra link of a sender-authentication page is taken once, button 1198 stays disabled and
// empty without one, an unknown button only traces, and the page always lets itself be left and applied.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Common/Gui/GuiResources.h"
#include "Common/Gui/RegisteredMessages.h"
#include "family/qelplatform/Tracer.h"
#include "monitor/connections/CRcvPreScreening.h"
#include "monitor/core/CSettingsDialog.h"
#include "monitor/core/PageProtocol.h"
#include "monitor/core/tests/SettingsFixtureBundle.h"
#include "monitor/tests/MonitorTestRoot.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/uitest/UiTest.h"
#include "platform/ui/uitest/UiTree.h"
#include "tests/harness/RepositoryBundles.h"

namespace {

constexpr int kTree = CSettingsDialog::IDC_PAGE_TREE, kBanner = CSettingsDialog::IDC_CAPTION_BAR;
constexpr int kExtra = CRcvPreScreening::IDC_EXTRA_LINK;
using enum CRcvPreScreening::Control;
const wchar_t* const kRoot = L"Email Connection Management";

// A linked page: the fixture's plain page.
class LinkedPage : public CDialog {
 public:
  LinkedPage() : CDialog(900u) { SetTemplateModule(SettingsFixtureBundle()); }
};

std::string TraceText() {
  std::ifstream in(Tracer::GetInstance().GetFilePath());
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

class LinkPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { monitortest::PrepareRoot(); }
  void SetUp() override {
    UseRepositoryBundles();
    AfxSetResourceHandle(amGuiResources());
    ASSERT_NE(nullptr, SettingsFixtureBundle());
    spfIcon_ = LoadIconW(amGuiResources(), MAKEINTRESOURCEW(21071));
    ASSERT_NE(nullptr, spfIcon_) << "icon 21071 in the bundle";
  }
  void TearDown() override { DestroyIcon(spfIcon_); }

  // The link page at the root with the given pages under it, as the builder adds them.
  CRcvPreScreening* Build(CSettingsDialog& dialog) {
    auto* links = static_cast<CRcvPreScreening*>(
        dialog.AddRootPage(RUNTIME_CLASS(CRcvPreScreening), kRoot, CRcvPreScreening::IDD, 324, L"", 12));
    links->SetData(&dialog);
    dialog.AddPageObject(&domains_, L"Protected Domains", 900, 325, links, 23);
    dialog.AddPageObject(&dos_, L"Denial of Service Detection", 900, 332, links, 29);
    dialog.AddPageObject(&spf_, L"SPF Check", 900, 0, links, 0);
    links->AddButtonLink(kProtectedDomains, &domains_);
    links->AddButtonLink(kDenialOfService, &dos_);
    return links;
  }

  HICON spfIcon_ = nullptr;
  LinkedPage domains_, dos_, spf_, other_;
  uitest::ShellRecorder shell_;  // the links' texts are no targets: the shell refuses them
};

TEST_F(LinkPageTest, ClickShowsTheLinkedPageMadeOnFirstUse) {
  CSettingsDialog dialog;
  CRcvPreScreening* links = Build(dialog);
  links->AddPageLink(&spf_, spfIcon_, L"SPF Check", L"Checks the sender's domain allows the sending server.");
  links->AddPageLink(&other_, nullptr, L"Other", L"A second extra link is not taken.");
  EXPECT_EQ(3, links->GetLinkCount());
  const INT_PTR result = uitest::RunModal(dialog, [&](CWnd* d) {
    EXPECT_EQ(CString(kRoot), uitest::Text(d, kBanner));
    EXPECT_TRUE(uitest::Enabled(d, kExtra));
    EXPECT_EQ(CString(L"SPF Check\nChecks the sender's domain allows the sending server."), uitest::Text(d, kExtra));
    EXPECT_EQ(CString(L"Denial of Service Detection\nDetects attempts to use all system resources."),
              uitest::Text(d, kDenialOfService));
    uitest::Screenshot(d, "linkpage-with-extra-link");
    struct Case {
      int button;
      LinkedPage* page;
      const wchar_t* caption;
    };
    const Case cases[] = {{kDenialOfService, &dos_, L"Denial of Service Detection"},
                          {kProtectedDomains, &domains_, L"Protected Domains"},
                          {kExtra, &spf_, L"SPF Check"}};
    for (const Case& c : cases) {
      ASSERT_TRUE(uitest::SelectTreeItem(d, kTree, {kRoot}));
      EXPECT_EQ(nullptr, c.page->m_hWnd) << "made only when its link is clicked";
      CWnd* button = uitest::Control(d, c.button);
      uitest::PointerClick(button->m_hWnd, 60, 8);
      EXPECT_TRUE(uitest::WaitFor([&] { return uitest::Text(d, kBanner) == CString(c.caption); })) << c.button;
      ASSERT_NE(nullptr, c.page->m_hWnd);
      EXPECT_TRUE(::IsWindowVisible(c.page->m_hWnd));
      EXPECT_FALSE(::IsWindowVisible(links->m_hWnd));
      EXPECT_EQ(uitest::TreeItem(d, kTree, {kRoot, c.caption}), uitest::TreeSelection(d, kTree));
    }
    EXPECT_EQ(nullptr, other_.m_hWnd);
    uitest::Click(d, IDCANCEL);
  });
  EXPECT_EQ(IDCANCEL, result);
}

TEST_F(LinkPageTest, WithoutExtraLinkButton1198StaysDisabledAndEmpty) {
  CSettingsDialog dialog;
  CRcvPreScreening* links = Build(dialog);
  EXPECT_EQ(2, links->GetLinkCount());
  const INT_PTR result = uitest::RunModal(dialog, [&](CWnd* d) {
    EXPECT_FALSE(uitest::Enabled(d, kExtra));
    EXPECT_EQ(CString(), uitest::Text(d, kExtra));
    uitest::Screenshot(d, "linkpage-without-extra-link");
    // A button nobody linked: traced, and the link page stays.
    const size_t traced = TraceText().size();
    links->SendMessage(WM_LINK_CLICKED, kReverseDNS, 0);
    EXPECT_EQ(CString(kRoot), uitest::Text(d, kBanner));
    EXPECT_TRUE(::IsWindowVisible(links->m_hWnd));
    const std::string trace = TraceText().substr(traced);
    EXPECT_NE(std::string::npos, trace.find("ASSERT(m_mapButton2CWnd.Lookup( nLinkID, pDlg )) false")) << trace;
    EXPECT_NE(std::string::npos, trace.find("ASSERT(pDlg) false")) << trace;
    // Nothing to check or write: it may always be left and always applies.
    EXPECT_EQ(0, links->SendMessage(WM_PAGE_QUERYLEAVE));
    EXPECT_EQ(1, links->SendMessage(WM_PAGE_APPLY));
    uitest::Click(d, IDOK);
  });
  EXPECT_EQ(IDOK, result);
}

}  // namespace
