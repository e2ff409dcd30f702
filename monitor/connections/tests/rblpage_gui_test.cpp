// The reputation and DNS blacklist page under Xvfb: servers added, edited (an unchanged edit is no
// duplicate of itself) and refused (the reputation server, a listed server in other capitals), the server
// address through its two dialogs, the warning line, applied and compared after a reload; a list edited
// while DNS blacklisting is off is not kept; Cancel.
#include <gtest/gtest.h>

#include <algorithm>

#include "Common/Gui/GuiResources.h"
#include "monitor/connections/CDlgSmtpListEntry.h"
#include "monitor/connections/CRBLDlg.h"
#include "monitor/connections/tests/PageFixture.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CListCtrl.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using enum CRBLDlg::Control;


// Control ids inside the dialogs the page opens: kEntryText in the server entry dialog, kAddress
// and kEditLink in the reputation dialog, kAddress and kReset in the address editor kEditLink
// opens.
constexpr int kEntryText = 1002, kAddress = 1204, kEditLink = 1223, kReset = 1206;
// Message box and warning texts the tests match.
const wchar_t* const kReputationRefusal = L"Corvane Reputation Service URLs can not be entered";
const wchar_t* const kNotDefault = L"The Reputation Service server address is not the default address.";
const wchar_t* const kNothingWorks = L"Please add a DNS Blacklist server or activate the Corvane Reputation Service.";

// The store each test starts from: DNS blacklisting and the reputation service on, log-only on,
// the default reputation address, one server and no exclusions.
ReceiveServiceConfig Initial() {
  ReceiveServiceConfig config;
  config.setIsDNSBlackListingEnabled(true);
  config.setIsAmbrelReputationEnabled(true);
  config.setIsOnlyLogIfBlackListedEnabled(true);
  config.setMRVURL(ReceiveServiceConfig::DEFAULT_REPUTATION_SERVER);
  config.setRBLServerList(DomainList{L"bl.example.org"});
  config.setRBLExclusionList(DomainList{});
  return config;
}

// Only column 0, the server name, is read from each row.
std::vector<CString> Rows(CWnd* p) {
  auto* list = static_cast<CListCtrl*>(uitest::Control(p, kList));
  std::vector<CString> rows;
  for (int i = 0; i < list->GetItemCount(); ++i) rows.push_back(list->GetItemText(i, 0));
  return rows;
}

// Types a server and presses OK; refused entries come back as a new modal, so callers register the
// next handler before calling this.
void EnterServer(CWnd* d, const wchar_t* value) {
  uitest::SetText(d, kEntryText, value);
  uitest::Click(d, IDOK);
}

// The warning icon fills its 16 by 16 square: a yellow sign from its top rows to its bottom ones, not a
// glyph of the dialog's text.
void ExpectWarningIconDrawn(CWnd* p) {
  ASSERT_TRUE(uitest::Visible(p, kWarningIcon));
  const amui::PixelImage shot = uitest::ScreenshotPixels(uitest::Control(p, kWarningIcon), "rbl-warning-icon");
  ASSERT_EQ(shot.width, 16);
  ASSERT_EQ(shot.height, 16);
  // top starts below any row and bottom above any, so both move only when a yellow pixel is found;
  // an image with none fails both checks.
  int yellow = 0, top = 16, bottom = -1;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Pixels are row-major, 16 to a row: x 3, y 2 is index 35.
      const uint32_t c = shot.argb[static_cast<size_t>(y) * 16 + x];
      const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      // Yellow means red at least 200, green at least 150, blue at most 100: 0xFFFFCC00 gives r
      // 255, g 204, b 0 and counts.
      if (r < 200 || g < 150 || b > 100) continue;
      ++yellow;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  // At least 40 of the 256 pixels, reaching from row 3 or above to row 12 or below.
  EXPECT_GE(yellow, 40);
  EXPECT_LE(top, 3);
  EXPECT_GE(bottom, 12);
}

class RblPage : public testing::Test {
 protected:
  static void SetUpTestSuite() { monitortest::PrepareRoot(); }
  void SetUp() override {
    AfxSetResourceHandle(amGuiResources());
    uitest::ClearBoxes();
  }
};

TEST_F(RblPage, ServersAddressAndActionReachTheStore) {
  pagetest::StoredConfig store(Initial());
  CRBLDlg page;
  page.SetData(&store.Params());
  {
    pagetest::PageHost host(page, CRBLDlg::IDD, L"Reputation/DNS Blacklist");
    CWnd* p = host.Page();
    EXPECT_EQ(Rows(p), (std::vector<CString>{L"bl.example.org"}));
    EXPECT_FALSE(uitest::Visible(p, kWarningIcon));
    // A listed server in other capitals, then a name under the reputation server: each refused, the entry
    // dialog back with the value typed.
    uitest::AnswerBox(L"Duplicate entry, please try again.", IDOK);
    uitest::AnswerBox(kReputationRefusal, IDOK);
    // Each handler registers the next before pressing OK: the duplicate reopens the dialog, the
    // name under the reputation server reopens it again, and zen.example.net is accepted on the
    // third.
    uitest::OnNextModal([](CWnd* d) {
      uitest::OnNextModal([](CWnd* again) {
        EXPECT_EQ(uitest::Text(again, kEntryText), CString(L"BL.example.ORG"));
        // The reopened dialog offers only the domain form, its IP choice disabled.
        EXPECT_FALSE(uitest::Enabled(again, CDlgSmtpListEntry::kIPRadio)) << "only the domain form";
        uitest::OnNextModal([](CWnd* third) { EnterServer(third, L"zen.example.net"); });
        EnterServer(again, L"x.reputation.corvane.net");
      });
      EnterServer(d, L"BL.example.ORG");
    });
    uitest::Click(p, kAdd);
    EXPECT_EQ(Rows(p), (std::vector<CString>{L"bl.example.org", L"zen.example.net"}));
    // An unchanged edit is accepted; then a real one.
    for (const wchar_t* value : {L"bl.example.org", L"bl2.example.org"}) {
      uitest::Select(p, kList, 0);
      uitest::OnNextModal([value](CWnd* d) { EnterServer(d, value); });
      uitest::Click(p, kEdit);
    }
    EXPECT_EQ(Rows(p), (std::vector<CString>{L"bl2.example.org", L"zen.example.net"}));
    // kDeny turns log-only off, as the expected store shows.
    uitest::Click(p, kDeny);
    // Another reputation server address, confirmed.
    uitest::AnswerBox(L"Changing the server address may disable", IDYES);
    // The reputation dialog shows the default address; kEditLink opens the address editor, and
    // after its OK the new address shows in the first dialog.
    uitest::OnNextModal([](CWnd* d) {
      EXPECT_EQ(uitest::Text(d, kAddress), CString(ReceiveServiceConfig::DEFAULT_REPUTATION_SERVER));
      uitest::OnNextModal([](CWnd* e) {
        uitest::SetText(e, kAddress, L"rep.other.example");
        uitest::Screenshot(e, "reputation-address");
        uitest::Click(e, IDOK);
      });
      uitest::Click(d, kEditLink);
      EXPECT_EQ(uitest::Text(d, kAddress), CString(L"rep.other.example"));
      uitest::Click(d, IDOK);
    });
    uitest::Click(p, kConfigure);
    EXPECT_EQ(uitest::Text(p, kWarningText), CString(kNotDefault));
    EXPECT_TRUE(uitest::Visible(p, kWarningIcon));
    host.Screenshot("rbl-page");
    EXPECT_EQ(host.QueryLeave(), 0);
    EXPECT_EQ(host.Apply(), 1);
  }
  // The duplicate, the reputation refusal and the address-change confirmation.
  EXPECT_EQ(uitest::Boxes().size(), 3u);
  ReceiveServiceConfig expected = Initial();
  expected.setRBLServerList(DomainList{L"bl2.example.org", L"zen.example.net"});
  expected.setIsOnlyLogIfBlackListedEnabled(false);
  expected.setMRVURL(L"rep.other.example");
  EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(expected));
}

TEST_F(RblPage, TheWarningSaysWhenNeitherCheckCanWork) {
  ReceiveServiceConfig initial = Initial();
  initial.setIsDNSBlackListingEnabled(false);
  initial.setIsAmbrelReputationEnabled(false);
  initial.setRBLServerList(DomainList{});
  pagetest::StoredConfig store(initial);
  CRBLDlg page;
  page.SetData(&store.Params());
  pagetest::PageHost host(page, CRBLDlg::IDD, L"Reputation/DNS Blacklist");
  CWnd* p = host.Page();
  // Both checks off with no servers: the warning shows and every list control below is disabled.
  EXPECT_EQ(uitest::Text(p, kWarningText), CString(kNothingWorks));
  ExpectWarningIconDrawn(p);
  host.Screenshot("rbl-page-warning");
  for (int id : {kList, kAdd, kEdit, kDelete, kExclude, kDeny, kConfigure}) EXPECT_FALSE(uitest::Enabled(p, id)) << id;
  uitest::Click(p, kDNS);  // on, but no server and no reputation service
  EXPECT_EQ(uitest::Text(p, kWarningText), CString(kNothingWorks));
  EXPECT_TRUE(uitest::Enabled(p, kAdd));
  // Edit stays disabled while the list is empty.
  EXPECT_FALSE(uitest::Enabled(p, kEdit));
  uitest::Click(p, kReputation);
  // Turning the reputation service on clears the warning text and hides the icon.
  EXPECT_EQ(uitest::Text(p, kWarningText), CString());
  EXPECT_FALSE(uitest::Visible(p, kWarningIcon));
  EXPECT_TRUE(uitest::Enabled(p, kConfigure));
}

// The only server is deleted, then DNS blacklisting is turned off; the reloaded store still lists
// bl.example.org.
TEST_F(RblPage, ServersEditedWhileBlacklistingIsOffAreNotKept) {
  pagetest::StoredConfig store(Initial());
  CRBLDlg page;
  page.SetData(&store.Params());
  {
    pagetest::PageHost host(page, CRBLDlg::IDD, L"Reputation/DNS Blacklist");
    CWnd* p = host.Page();
    uitest::AnswerBox(L"Delete the selected item(s)?", IDYES);
    uitest::Click(p, kDelete);
    uitest::Click(p, kDNS);
    EXPECT_EQ(host.Apply(), 1);
  }
  ReceiveServiceConfig expected = Initial();
  expected.setIsDNSBlackListingEnabled(false);
  EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(expected));
}

TEST_F(RblPage, AnEmptyAddressBecomesTheDefaultResetNeedsNoQuestionAndCancelSavesNothing) {
  ReceiveServiceConfig initial = Initial();
  initial.setMRVURL(L"");
  initial.setIsAmbrelReputationEnabled(false);
  pagetest::StoredConfig store(initial);
  CRBLDlg page;
  page.SetData(&store.Params());
  {
    pagetest::PageHost host(page, CRBLDlg::IDD, L"Reputation/DNS Blacklist");
    CWnd* p = host.Page();
    // The checkbox reads 1 although the stored reputation flag is off.
    EXPECT_EQ(uitest::Check(p, kReputation), 1);
    uitest::AnswerBox(L"The server address is invalid, please try again.", IDOK);
    uitest::OnNextModal([](CWnd* d) {
      uitest::OnNextModal([](CWnd* e) {
        // An empty address is refused with a box and focus returns to the address field; Reset
        // then fills it without any question, since only one box is answered.
        uitest::SetText(e, kAddress, L"");
        uitest::Click(e, IDOK);
        EXPECT_TRUE(uitest::Focused(e, kAddress));
        uitest::Click(e, kReset);
        uitest::Click(e, IDOK);
      });
      uitest::Click(d, kEditLink);
      uitest::Click(d, IDOK);
    });
    uitest::Click(p, kConfigure);
    // The settings dialog is cancelled: the page is never asked to apply.
  }
  // Only the invalid-address box appeared; Reset asked nothing.
  EXPECT_EQ(uitest::Boxes().size(), 1u);
  // The host closes without Apply, so the store stays unchanged.
  EXPECT_EQ(store.Params().GetConfigChanged(), 0);
  EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(initial));
}

}  // namespace AM_UNITY_ID
}  // namespace
