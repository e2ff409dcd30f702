// The SMTP settings tree with the real pages, as libamMonitorSettings builds it: each button of the "Email
// Connection Management" page shows the page the builder linked to it, the sender-authentication page's
// extra link included; the ESMTP page, whose switches share ids with those buttons, draws them as they are
// however the user reaches it.
#include <gtest/gtest.h>

#include <utility>

#include "family/propstore/DataManager.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/CRulesServiceParams.h"
#include "monitor/CSendServiceParams.h"
#include "monitor/CServerConfigParams.h"
#include "monitor/connections/CRcvPreScreening.h"
#include "monitor/core/CSMTPConfigGUI.h"
#include "monitor/core/CSettingsDialog.h"
#include "monitor/core/SettingsPageRegistry.h"
#include "monitor/receive/CESMTPCommandsDlg.h"
#include "monitor/settings/tests/SettingsTreeWalk.h"
#include "monitor/tests/MonitorTestRoot.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/uitest/UiTest.h"
#include "platform/ui/uitest/UiTree.h"
#include "platform/ui/uitest/DisplayProbe.h"
#include "tests/harness/RepositoryBundles.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using enum CRcvPreScreening::Control;

constexpr int kTree = CSettingsDialog::IDC_PAGE_TREE, kBanner = CSettingsDialog::IDC_CAPTION_BAR;
const wchar_t* const kLinkPage = L"Email Connection Management";
const std::pair<int, const wchar_t*> kLinks[] = {
    {kProtectedDomains, L"Protected Domains"}, {kMailRelays, L"Mail Relays"}, {kBlacklist, L"Blacklist"},
    {kReverseDNS, L"Reverse DNS Lookup"}, {kReputation, L"Reputation/DNS Blacklist"},
    {kHarvest, L"Directory Harvest Detection"}, {kDenialOfService, L"Denial of Service Detection"},
    {kRemoteUsers, L"Remote User Authentication"}, {CRcvPreScreening::IDC_EXTRA_LINK, L"SPF Check"}};

// The console's parameter objects the tree edits.
class SettingsLinks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { monitortest::PrepareRoot(); }
  void SetUp() override { UseRepositoryBundles(); }
  DWORD ShowTree() { return ShowSMTPConfigGUI(parent.m_hWnd, &words, &receive, &rules, &send, &manager, 1); }

  uitest::RecordingParent parent{200, 100, L"Console"};
  DataManager manager{false};
  CServerConfigParams words;
  CReceiveServiceParams receive{1};
  CRulesServiceParams rules{3};
  CSendServiceParams send{2};
  uitest::ShellRecorder shell;  // the links' texts are no targets: the shell refuses them
};

TEST_F(SettingsLinks, EveryConnectionManagementLinkShowsItsPage) {
  int clicked = 0;
  uitest::OnNextModal([&](CWnd* d) {
    EXPECT_EQ(CString(kLinkPage), uitest::Text(d, kBanner)) << "the link page shows first";
    for (const auto& [button, caption] : kLinks) {
      ASSERT_TRUE(uitest::SelectTreeItem(d, kTree, {kLinkPage}));
      uitest::Click(d, button);
      EXPECT_EQ(uitest::TreeItem(d, kTree, {kLinkPage, caption}), uitest::TreeSelection(d, kTree)) << button;
      EXPECT_EQ(CString(caption), uitest::Text(d, kBanner)) << button;
      ++clicked;
    }
    uitest::Click(d, IDCANCEL);
  });
  EXPECT_EQ(0u, ShowTree());
  EXPECT_EQ(9, clicked);
}

using settingswalk::ShownPage;

// The ESMTP page reached in the orders a user takes, with the denial-of-service page built or not: on its first
// show every switch is enabled and drawn so, none is drawn hovered since the test never moved the pointer (the
// screen's centre, where the X server puts it, falls on the CHUNKING box of the centred dialog), and a lookup
// from the dialog finds the shown switch rather than the hidden link page's button of the same id.
TEST_F(SettingsLinks, TheESMTPSwitchesShowAsTheyAreHoweverThePageIsReached) {
  receive.getConfig().setIsChunkingEnabled(false);
  const std::vector<std::wstring> esmtp = {L"Receive Service", L"ESMTP Commands"};
  struct Order {
    const char* name;
    std::vector<int> linksFirst;  // buttons of the link page clicked before the tree's ESMTP row
    bool backAndForth;
    bool withDenialOfService;
  };
  const Order orders[] = {{"tree", {}, false, true},
                          {"after-dos-link", {kDenialOfService}, false, true},
                          {"after-dos-link-without-its-page", {kDenialOfService}, false, false},
                          {"back-and-forth", {kRemoteUsers}, true, true}};
  for (const Order& order : orders) {
    SCOPED_TRACE(order.name);
    const settingspages::PageClass dos = *settingspages::Find("CDosDetectionDlg");
    if (!order.withDenialOfService) settingspages::Unregister("CDosDetectionDlg");
    uitest::OnNextModal([&](CWnd* d) {
      auto* dialog = static_cast<CSettingsDialog*>(d);
      for (int button : order.linksFirst) uitest::Click(ShownPage(dialog), button);
      if (order.backAndForth) {
        ASSERT_TRUE(uitest::SelectTreeItem(d, kTree, esmtp));
        ASSERT_TRUE(uitest::SelectTreeItem(d, kTree, {kLinkPage}));
      }
      ASSERT_TRUE(uitest::SelectTreeItem(d, kTree, esmtp));
      uitest::Pump(200);
      CWnd* page = ShownPage(dialog);
      ASSERT_NE(nullptr, page);
      using E = CESMTPCommandsDlg;
      for (int id : {E::kAuthLogin, E::kAuthPlain, E::kAuthCRAMMD5, E::kPipelining, E::kChunking, E::kStartTLS}) {
        HWND box = uitest::Find(page, id);
        EXPECT_TRUE(uitest::Enabled(page, id)) << id;
        EXPECT_TRUE(amui::DrawnEnabled(box)) << id;
        EXPECT_FALSE(amui::DrawnHovered(box)) << id;
        EXPECT_EQ(box, uitest::Find(d, id)) << id << ": the dialog's shown control, not a hidden page's";
      }
      uitest::Screenshot(d, std::string("esmtp-") + order.name);
      uitest::Click(d, IDCANCEL);
    });
    ShowTree();
    if (!order.withDenialOfService) settingspages::Register("CDosDetectionDlg", dos);
  }
}

}  // namespace AM_UNITY_ID
}  // namespace
