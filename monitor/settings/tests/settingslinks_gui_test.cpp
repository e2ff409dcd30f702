// The SMTP settings tree with the real pages, as libamMonitorSettings builds it: each button of the "Email
// Connection Management" page shows the page the builder linked to it, the sender-authentication page's
// extra link included.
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
#include "monitor/tests/MonitorTestRoot.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/uitest/UiTest.h"
#include "platform/ui/uitest/UiTree.h"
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

TEST(SettingsLinks, EveryConnectionManagementLinkShowsItsPage) {
  monitortest::PrepareRoot();
  UseRepositoryBundles();
  uitest::RecordingParent parent(200, 100, L"Console");
  DataManager manager(false);
  CServerConfigParams words;
  CReceiveServiceParams receive(1);
  CRulesServiceParams rules(3);
  CSendServiceParams send(2);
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
  uitest::ShellRecorder shell;  // the links' texts are no targets: the shell refuses them
  EXPECT_EQ(0u, ShowSMTPConfigGUI(parent.m_hWnd, &words, &receive, &rules, &send, &manager, 1));
  EXPECT_EQ(9, clicked);
}

}  // namespace AM_UNITY_ID
}  // namespace
