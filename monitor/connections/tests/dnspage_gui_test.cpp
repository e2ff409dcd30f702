// The reverse DNS lookup page under Xvfb: each DNS action shown and encoded back, the warning remembered per
// user, the one refusal (13054), the store reloaded and compared.
#include <gtest/gtest.h>

#include "family/qelregistry/QELRegistryCurrentUser.h"
#include "monitor/connections/CDNSEnableWarning.h"
#include "monitor/connections/CDNSLookupDlg.h"
#include "monitor/connections/CExclusionsDlg.h"
#include "monitor/connections/tests/PageFixture.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using enum CDNSLookupDlg::Control;



// Builds the stored config each case starts from. The int is cast straight to the action, and the
// exclusion list holds one address so that deleting it later shows up in the reloaded store.
ReceiveServiceConfig Initial(int action, bool enabled) {
  ReceiveServiceConfig config;
  config.setIsClientNameLookupEnabled(enabled);
  config.setDNSAction(static_cast<ReceiveServiceConfig::DNSAction>(action));
  config.setDNSExclusionList(DomainList{L"10.0.0.1"});
  return config;
}

// SetUpTestSuite prepares the root once for the suite. SetUp clears the recorded message boxes, so
// every test counts only its own boxes.
class DnsPage : public testing::Test {
 protected:
  static void SetUpTestSuite() { monitortest::PrepareRoot(); }
  void SetUp() override { uitest::ClearBoxes(); }
};

TEST_F(DnsPage, EachActionOpensAsItsRadioAndBoxes) {
  struct Case {
    int action;
    int reject;
    int noRecord;
    int noMatch;
  };
  // Columns are action, Reject, No record, No match. 1 to 3 open as Reject and 4 to 6 as Log only,
  // with the same boxes: 1 and 4 No record, 2 and 5 No match, 3 and 6 both. 0 and the stray 9 open
  // with nothing ticked.
  const Case cases[] = {{0, 0, 0, 0}, {1, 1, 1, 0}, {2, 1, 0, 1}, {3, 1, 1, 1},
                        {4, 0, 1, 0}, {5, 0, 0, 1}, {6, 0, 1, 1}, {9, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    // The store gets 0 in place of 9. The page's m_nAction is then overwritten, so only the page
    // sees the out-of-range value.
    pagetest::StoredConfig store(Initial(c.action > 6 ? 0 : c.action, true));
    CDNSLookupDlg page;
    page.SetData(&store.Params());
    page.m_nAction = c.action;  // a value outside 0-6 opens as "Log only" with both boxes clear
    pagetest::PageHost host(page, CDNSLookupDlg::IDD, L"Reverse DNS Lookup");
    CWnd* p = host.Page();
    EXPECT_EQ(uitest::Check(p, kReject), c.reject);
    EXPECT_EQ(uitest::Check(p, kLogOnly), 1 - c.reject);
    EXPECT_EQ(uitest::Check(p, kNoRecord), c.noRecord);
    EXPECT_EQ(uitest::Check(p, kNoMatch), c.noMatch);
    // No record is enabled only under Reject, so a Log only page shows its boxes without letting
    // them be changed.
    EXPECT_EQ(uitest::Enabled(p, kNoRecord), c.reject == 1);
  }
  // In these two calls the first argument decides whether the last one counts: with it false the
  // result is 0 although 3 is passed.
  EXPECT_EQ(CDNSLookupDlg::EncodeAction(true, false, false, 3), 3);
  EXPECT_EQ(CDNSLookupDlg::EncodeAction(false, false, false, 3), 0);
}

TEST_F(DnsPage, WarningOnceThenEditsReachTheStore) {
  // The flag must start clear, because the first switch-on below has to show the warning for the
  // scripts to run.
  ASSERT_FALSE(QELRegistryCurrentUser::getMonitorRegistry().showDNSWarning());
  pagetest::StoredConfig store(Initial(0, false));
  CDNSLookupDlg page;
  page.SetData(&store.Params());
  {
    pagetest::PageHost host(page, CDNSLookupDlg::IDD, L"Reverse DNS Lookup");
    CWnd* p = host.Page();
    // The lookup starts off (Initial(0, false)), so the exclusion button is closed.
    EXPECT_FALSE(uitest::Enabled(p, kExclude));
    // Escape on the warning changes nothing in the registry; the next switch-on shows it again.
    uitest::OnNextModal([](CWnd* w) {
      CString caption;
      w->GetWindowText(caption);
      EXPECT_EQ(caption, CString(L"QEL - Warning"));
      uitest::Click(w, CDNSEnableWarning::kDontShow);
      uitest::Key(VK_ESCAPE);
    });
    // This switch-on opens the warning, which runs the script registered just above.
    uitest::Click(p, kEnable);
    // Don't show was ticked, but Escape left the flag as it was.
    EXPECT_FALSE(QELRegistryCurrentUser::getMonitorRegistry().showDNSWarning());
    uitest::Click(p, kEnable);  // off: no warning
    uitest::OnNextModal([](CWnd* w) {
      uitest::Click(w, CDNSEnableWarning::kDontShow);
      uitest::Screenshot(w, "dns-warning");
      uitest::Click(w, IDOK);
    });
    // This time OK is pressed with Don't show ticked, and only that stores the flag checked next.
    uitest::Click(p, kEnable);
    EXPECT_TRUE(QELRegistryCurrentUser::getMonitorRegistry().showDNSWarning());
    // Reject plus No match encodes as 2, the action the expected config below uses.
    uitest::Click(p, kReject);
    uitest::Click(p, kNoMatch);
    // AnswerBox is queued before Delete is clicked, because the confirmation is modal and must
    // already have its answer when it opens.
    uitest::OnNextModal([](CWnd* d) {
      uitest::Select(d, CExclusionsDlg::kList, 0);
      uitest::AnswerBox(L"Delete the selected item(s)?", IDYES);
      uitest::Click(d, CExclusionsDlg::kDelete);
      uitest::Click(d, IDOK);
    });
    uitest::Click(p, kExclude);
    host.Screenshot("dns-page");
    EXPECT_EQ(host.Apply(), 1);
  }
  // Expected result: lookup on, action 2, and no exclusions after the one address was deleted.
  // Comparing ConfigText after SaveAndReload checks the stored round trip, not just the page's
  // memory.
  ReceiveServiceConfig expected = Initial(2, true);
  expected.setDNSExclusionList(DomainList{});
  EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(expected));
  // A later page of the same user switches on without the warning.
  pagetest::StoredConfig again(Initial(0, false));
  CDNSLookupDlg second;
  second.SetData(&again.Params());
  pagetest::PageHost host(second, CDNSLookupDlg::IDD, L"Reverse DNS Lookup");
  // No modal script is set here, since the flag stored above means no warning should open.
  uitest::Click(host.Page(), kEnable);
  // Log only keeps the boxes and encodes them as 4 to 6.
  uitest::Click(host.Page(), kReject);
  uitest::Click(host.Page(), kNoRecord);
  uitest::Click(host.Page(), kLogOnly);
  // Trace: Reject with No record is 1, and moving to Log only with the box kept gives 1 + 3 = 4.
  EXPECT_EQ(second.m_nAction, 4);
  EXPECT_EQ(host.Apply(), 1);
}

// Action 3 opens with both reasons ticked. Clicking both clears them and leaves Reject with no
// reason.
TEST_F(DnsPage, RejectWithoutAReasonIsRefused) {
  pagetest::StoredConfig store(Initial(3, true));
  CDNSLookupDlg page;
  page.SetData(&store.Params());
  {
    pagetest::PageHost host(page, CDNSLookupDlg::IDD, L"Reverse DNS Lookup");
    uitest::Click(host.Page(), kNoRecord);
    uitest::Click(host.Page(), kNoMatch);
    // The answer is queued before Apply, which raises the box.
    uitest::AnswerBox(L"Please select at least one action. ", IDOK);
    EXPECT_EQ(host.Apply(), 0);
    EXPECT_TRUE(uitest::Focused(host.Page(), kNoRecord));
    EXPECT_EQ(host.QueryLeave(), 0);
    host.Screenshot("dns-refusal");
  }
  // Exactly one box is recorded for the refusal.
  ASSERT_EQ(uitest::Boxes().size(), 1u);
  EXPECT_EQ(uitest::Boxes()[0].text, L"Please select at least one action. ");
  // After the refusal the changed flag stays 0 and the reloaded store still equals the action-3
  // config.
  EXPECT_EQ(store.Params().GetConfigChanged(), 0);
  EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(Initial(3, true)));
}

}  // namespace AM_UNITY_ID
}  // namespace
