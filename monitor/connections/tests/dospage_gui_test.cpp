// The denial-of-service detection page under Xvfb: loaded from the embedded store, edited, applied, the
// store reloaded and compared; every refusal; values replaced silently while detection is off; Cancel.
#include <gtest/gtest.h>

#include "monitor/connections/CDlgSmtpListEntry.h"
#include "monitor/connections/CDosDetectionDlg.h"
#include "monitor/connections/CExclusionsDlg.h"
#include "monitor/connections/tests/PageFixture.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using enum CDosDetectionDlg::Control;



// Detection is off with valid values (30 sessions, 24 hours) and one exclusion address. The tests
// edit from here and compare against changed copies.
ReceiveServiceConfig Initial() {
  ReceiveServiceConfig config;
  config.setIsDOSDetectionEnabled(false);
  config.setDOSAction(ReceiveServiceConfig::DOS_DENY_CONNECTIONS);
  config.setMaxIncompleteSessions(30);
  config.setDOSBlockHours(24);
  config.setDOSExcludeList(DomainList{L"10.0.0.1"});
  return config;
}

// SetUpTestSuite prepares the root once. SetUp empties the box record, so the empty-box checks see
// only this test's boxes.
class DosPage : public testing::Test {
 protected:
  static void SetUpTestSuite() { monitortest::PrepareRoot(); }
  void SetUp() override { uitest::ClearBoxes(); }
};

TEST_F(DosPage, EditedValuesReachTheStore) {
  pagetest::StoredConfig store(Initial());
  CDosDetectionDlg page;
  page.SetData(&store.Params());
  {
    pagetest::PageHost host(page, CDosDetectionDlg::IDD, L"Denial of Service Detection");
    CWnd* p = host.Page();
    EXPECT_EQ(uitest::Check(p, kEnable), 0);
    EXPECT_EQ(uitest::Check(p, kDeny), 1);
    EXPECT_EQ(uitest::Text(p, kSessions), CString(L"30"));
    // While detection is off the sessions field and the exclusion button are closed. The click
    // below opens both fields.
    EXPECT_FALSE(uitest::Enabled(p, kSessions));
    EXPECT_FALSE(uitest::Enabled(p, kExclude));
    uitest::Click(p, kEnable);
    EXPECT_TRUE(uitest::Enabled(p, kSessions));
    EXPECT_TRUE(uitest::Enabled(p, kHours));
    // 2 lies inside the 1 to 100 sessions range and is kept. 61 lies outside the 1 to 60 hours
    // range of the refusal message.
    uitest::SetText(p, kSessions, L"2");
    uitest::SetText(p, kHours, L"61");
    uitest::Click(p, kLogOnly);  // an invalid hours value becomes 24 and the hours field closes
    // The reset to 24 shows no box, which the empty box record checked after the page closes
    // confirms.
    EXPECT_EQ(uitest::Text(p, kHours), CString(L"24"));
    EXPECT_FALSE(uitest::Enabled(p, kHours));
    // Add in the exclusion dialog opens the entry dialog as a second modal. Its script is
    // registered inside the outer one, just before Add is clicked.
    uitest::OnNextModal([](CWnd* d) {
      uitest::OnNextModal([](CWnd* e) {
        uitest::SetText(e, CDlgSmtpListEntry::kIPControl, L"127.0.0.9");
        uitest::Click(e, IDOK);
      });
      uitest::Click(d, CExclusionsDlg::kAdd);
      uitest::Click(d, IDOK);
    });
    uitest::Click(p, kExclude);
    host.Screenshot("dos-page");
    EXPECT_EQ(host.QueryLeave(), 0);
    EXPECT_EQ(host.Apply(), 1);
  }
  EXPECT_TRUE(uitest::Boxes().empty());
  // A successful Apply of changed values sets the config-changed flag to 1.
  EXPECT_EQ(store.Params().GetConfigChanged(), 1);
  ReceiveServiceConfig expected = Initial();
  expected.setIsDOSDetectionEnabled(true);
  expected.setDOSAction(ReceiveServiceConfig::DOS_LOG_ONLY);
  expected.setMaxIncompleteSessions(2);
  expected.setDOSBlockHours(24);
  // The added address is appended after the existing one.
  expected.setDOSExcludeList(DomainList{L"10.0.0.1", L"127.0.0.9"});
  EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(expected));
}

TEST_F(DosPage, EachRefusalShowsItsMessageFocusesItsFieldAndSavesNothing) {
  struct Case {
    const wchar_t* sessions;
    bool deny;
    const wchar_t* hours;
    const wchar_t* message;
    int focus;
  };
  // Columns: sessions text, Deny or Log only, hours, expected message, and the field focused
  // afterwards. Sessions 0, 101 and empty break the 1 to 100 range. The empty case runs under Log
  // only and leaves hours untouched. Hours 61 and 0 break 1 to 60.
  const Case cases[] = {
      {L"0", true, L"24", L"The maximum incomplete SMTP sessions from each IP per hour must be between 1 and 100.", kSessions},
      {L"101", true, L"24", L"The maximum incomplete SMTP sessions from each IP per hour must be between 1 and 100.", kSessions},
      {L"", false, L"24", L"The maximum incomplete SMTP sessions from each IP per hour must be between 1 and 100.", kSessions},
      {L"30", true, L"61", L"You can only deny connections from the IP that's suspected of doing a DoS attacks for [1..60] hours.", kHours},
      {L"30", true, L"0", L"You can only deny connections from the IP that's suspected of doing a DoS attacks for [1..60] hours.", kHours},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.message).GetString());
    ReceiveServiceConfig initial = Initial();
    // Detection is switched on here because while it is off bad values are replaced without a
    // refusal.
    initial.setIsDOSDetectionEnabled(true);
    pagetest::StoredConfig store(initial);
    CDosDetectionDlg page;
    page.SetData(&store.Params());
    {
      pagetest::PageHost host(page, CDosDetectionDlg::IDD, L"Denial of Service Detection");
      CWnd* p = host.Page();
      uitest::Click(p, c.deny ? kDeny : kLogOnly);
      uitest::SetText(p, kSessions, c.sessions);
      if (c.deny) uitest::SetText(p, kHours, c.hours);
      // The record is cleared after the edits, so only the boxes from Apply and QueryLeave are
      // counted below.
      uitest::ClearBoxes();
      // Two answers are queued because both Apply and QueryLeave raise the same message, giving
      // the two boxes asserted after the page closes.
      uitest::AnswerBox(c.message, IDOK);
      uitest::AnswerBox(c.message, IDOK);
      EXPECT_EQ(host.Apply(), 0);
      EXPECT_TRUE(uitest::Focused(p, c.focus));
      EXPECT_NE(host.QueryLeave(), 0);
      // Comparing the element's address with the array start takes the screenshot only for the
      // first case.
      if (&c == cases) host.Screenshot("dos-refusal");
    }
    ASSERT_EQ(uitest::Boxes().size(), 2u);
    EXPECT_EQ(uitest::Boxes()[0].text, c.message);
    EXPECT_EQ(store.Params().GetConfigChanged(), 0);
    // A refused page leaves the flag at 0 and the store exactly as loaded.
    EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(initial));
  }
}

// With detection off, out-of-range values are replaced on Apply without a box: sessions 0 becomes
// 5 and hours 99 becomes 24.
TEST_F(DosPage, WhileOffBadValuesAreReplacedSilently) {
  pagetest::StoredConfig store(Initial());
  CDosDetectionDlg page;
  page.SetData(&store.Params());
  {
    pagetest::PageHost host(page, CDosDetectionDlg::IDD, L"Denial of Service Detection");
    uitest::SetText(host.Page(), kSessions, L"0");
    uitest::SetText(host.Page(), kHours, L"99");
    EXPECT_EQ(host.Apply(), 1);
    EXPECT_EQ(uitest::Text(host.Page(), kSessions), CString(L"5"));
    EXPECT_EQ(uitest::Text(host.Page(), kHours), CString(L"24"));
  }
  EXPECT_TRUE(uitest::Boxes().empty());
  ReceiveServiceConfig expected = Initial();
  expected.setMaxIncompleteSessions(5);
  // Only sessions differ from Initial, because the replacement hours 24 equals the stored value.
  EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(expected));
}

TEST_F(DosPage, UnchangedOrCancelledPagesSaveNothing) {
  // false applies an untouched page. true edits and then lets the host close without Apply, which
  // acts as Cancel. Neither may mark the config changed.
  for (bool cancel : {false, true}) {
    pagetest::StoredConfig store(Initial());
    CDosDetectionDlg page;
    page.SetData(&store.Params());
    {
      pagetest::PageHost host(page, CDosDetectionDlg::IDD, L"Denial of Service Detection");
      if (cancel) {
        uitest::Click(host.Page(), kEnable);
        uitest::SetText(host.Page(), kSessions, L"77");
      } else {
        EXPECT_EQ(host.Apply(), 1);
      }
    }
    EXPECT_EQ(store.Params().GetConfigChanged(), 0);
    EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(Initial()));
  }
}

}  // namespace AM_UNITY_ID
}  // namespace
