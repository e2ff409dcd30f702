// The requeuing scheme page under Xvfb: the summary of total retry time and notification moments (64-bit
// totals), a stage without retries cannot notify, the notify-after range (1644 with the stage's count),
// the stages and maximum retries saved, Cancel; the summary as tall as its lines.
#include <gtest/gtest.h>

#include "Common/Gui/GuiResources.h"
#include "monitor/connections/tests/PageFixture.h"
#include "monitor/send/CRequeueIntervalConfig.h"
#include "monitor/send/tests/SettingsStore.h"
#include "platform/ui/AfxWin.h"

namespace {

using enum CRequeueIntervalConfig::Control;

using Stage = CRequeueIntervalConfig::Stage;
using Stages = std::array<Stage, CRequeueIntervalConfig::kStages>;

constexpr int kInterval[] = {kInterval1, kInterval2, kInterval3, kInterval4},
              kCount[] = {kCount1, kCount2, kCount3, kCount4}, kNotify[] = {kNotify1, kNotify2, kNotify3, kNotify4},
              kAfter[] = {kNotifyAfter1, kNotifyAfter2, kNotifyAfter3, kNotifyAfter4},
              kRetries[] = {kRetries1, kRetries2, kRetries3, kRetries4};


class RequeuePage : public testing::Test {
 protected:
  static void SetUpTestSuite() { monitortest::PrepareRoot(); }
  void SetUp() override {
    AfxSetResourceHandle(amGuiResources());
    uitest::ClearBoxes();
  }
};

TEST_F(RequeuePage, SummaryTable) {
  const std::wstring big = [] {
    const unsigned long long total = 4ull * 999999ull * 999999ull;
    wchar_t text[128];
    swprintf(text, 128, L"Total retry time: %llu days, %02d hours, %02d minutes\n\n", total / 1440,
             static_cast<int>(total % 1440 / 60), static_cast<int>(total % 60));
    return std::wstring(text);
  }();
  struct Case {
    const char* name;
    Stages stages;
    std::wstring text;
    int lines;
  };
  const Case cases[] = {
      {"15x4 and 60x23 make one day", {Stage{15, 4}, Stage{60, 23}, Stage{}, Stage{}},
       L"Total retry time: 1 days, 00 hours, 00 minutes\n\n", 2},
      {"second retry of a 30-minute stage after 10x3",
       {Stage{10, 3}, Stage{30, 4, TRUE, 2}, Stage{}, Stage{}},
       L"Total retry time: 0 days, 02 hours, 30 minutes\n\nNotify sender at: 0 days, 01 hours, 30 minutes\n", 3},
      {"two notifications", {Stage{5, 2, TRUE, 1}, Stage{}, Stage{60, 24, TRUE, 24}, Stage{}},
       L"Total retry time: 1 days, 00 hours, 10 minutes\n\nNotify sender at: 0 days, 00 hours, 05 minutes\n"
       L"Notify sender at: 1 days, 00 hours, 10 minutes\n",
       4},
      {"999999 x 999999 four times", {Stage{999999, 999999}, Stage{999999, 999999}, Stage{999999, 999999},
                                      Stage{999999, 999999}},
       big, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int lines = 0;
    EXPECT_EQ(std::wstring(CRequeueIntervalConfig::Summary(c.stages, lines).GetString()), c.text);
    EXPECT_EQ(lines, c.lines);
  }
}

SendServiceConfig Initial() {
  SendServiceConfig config;
  config.setSendRetryParameters(0, SendRetryParameters(1, false, 3, 10));
  config.setSendRetryParameters(1, SendRetryParameters(2, true, 4, 30));
  config.setSendRetryParameters(2, SendRetryParameters(1, false, 0, 60));
  config.setSendRetryParameters(3, SendRetryParameters(1, false, 0, 0));
  config.setMaxRetries(7);
  config.setIsDeletionOfDeadMessagesEnabled(false);
  return config;
}

settingstest::NodeText SendNode(const SendServiceConfig& config) {
  DataManager manager(false);
  config.writeConfigData(&manager);
  return settingstest::Node(manager, L"SMTPSender");
}

TEST_F(RequeuePage, StagesNotificationRangeAndSave) {
  settingstest::StoredSettings store(Initial());
  CRequeueIntervalConfig page;
  page.SetData(&store.Send());
  {
    pagetest::PageHost host(page, CRequeueIntervalConfig::IDD, L"Requeuing Scheme");
    CWnd* p = host.Page();
    EXPECT_EQ(uitest::Text(p, kSummary),
              CString(L"Total retry time: 0 days, 02 hours, 30 minutes\n\nNotify sender at: 0 days, 01 hours, 30 minutes\n"));
    EXPECT_FALSE(uitest::Enabled(p, kNotify[2])) << "a stage without retries cannot notify";
    EXPECT_TRUE(uitest::Enabled(p, kNotify[0]));
    EXPECT_FALSE(uitest::Enabled(p, kAfter[0]));
    EXPECT_TRUE(uitest::Enabled(p, kAfter[1]));
    EXPECT_TRUE(uitest::Enabled(p, kRetries[1]));
    uitest::Click(p, kNotify[0]);
    EXPECT_TRUE(uitest::Enabled(p, kAfter[0]));
    uitest::SetText(p, kAfter[0], L"5");
    uitest::AnswerBox(L"Number of retries triggering the notification must be between 1 and 3.", IDOK);
    EXPECT_NE(host.QueryLeave(), 0);
    EXPECT_TRUE(uitest::Focused(p, kAfter[0]));
    uitest::SetText(p, kAfter[0], L"3");
    uitest::SetText(p, kCount[2], L"2");
    EXPECT_TRUE(uitest::Enabled(p, kNotify[2]));
    uitest::SetText(p, kInterval[3], L"1000000");
    uitest::AnswerBox(L"Please enter an integer between 0 and 999999.", IDOK);
    EXPECT_EQ(host.Apply(), 0);
    EXPECT_TRUE(uitest::Focused(p, kInterval[3]));
    uitest::SetText(p, kInterval[3], L"999999");
    uitest::SetText(p, kCount[3], L"999999");
    uitest::Focus(p, kDeleteDead);  // leaving the count field redraws the summary
    uitest::Click(p, kDeleteDead);
    EXPECT_NE(uitest::Text(p, kSummary).Find(L"Notify sender at: 0 days, 00 hours, 30 minutes\n"), -1);
    host.Screenshot("requeue-page");
    EXPECT_EQ(host.Apply(), 1);
  }
  EXPECT_EQ(uitest::Boxes().size(), 2u);
  SendServiceConfig expected = Initial();
  expected.setSendRetryParameters(0, SendRetryParameters(3, true, 3, 10));
  expected.setSendRetryParameters(2, SendRetryParameters(1, false, 2, 60));
  expected.setSendRetryParameters(3, SendRetryParameters(1, false, 999999, 999999));
  expected.setMaxRetries(3 + 4 + 2 + 999999);
  expected.setIsDeletionOfDeadMessagesEnabled(true);
  EXPECT_EQ(store.SaveAndReload()[L"SMTPSender"], SendNode(expected));
}

// A sign typed with real keys into a notification count is refused (the field takes digits only). One that
// reaches it otherwise, in a count then switched off, is not checked; the stage keeps its stored count instead
// of a wrapped four billion.
TEST_F(RequeuePage, ANegativeNotificationCountSwitchedOffKeepsTheStoredCount) {
  settingstest::StoredSettings store(Initial());
  CRequeueIntervalConfig page;
  page.SetData(&store.Send());
  {
    pagetest::PageHost host(page, CRequeueIntervalConfig::IDD, L"Requeuing Scheme");
    CWnd* p = host.Page();
    uitest::Focus(p, kAfter[1]);
    uitest::SetText(p, kAfter[1], L"");
    uitest::Type("-5");
    ASSERT_TRUE(uitest::WaitFor([p] { return uitest::Text(p, kAfter[1]) == L"5"; }));
    uitest::SetText(p, kAfter[1], L"-5");
    uitest::Click(p, kNotify[1]);
    host.Screenshot("requeue-negative-off");
    EXPECT_EQ(host.Apply(), 1);
  }
  EXPECT_TRUE(uitest::Boxes().empty());
  SendServiceConfig expected = Initial();
  expected.setSendRetryParameters(1, SendRetryParameters(2, false, 4, 30));
  EXPECT_EQ(store.SaveAndReload()[L"SMTPSender"], SendNode(expected));
}

// Leaving a count or interval field reads every field into the page, as the summary is drawn from them: a
// notification count beyond its stage's new count is refused there and then, and the summary keeps its text.
TEST_F(RequeuePage, LeavingAFieldChecksTheNotificationCount) {
  settingstest::StoredSettings store(Initial());
  CRequeueIntervalConfig page;
  page.SetData(&store.Send());
  pagetest::PageHost host(page, CRequeueIntervalConfig::IDD, L"Requeuing Scheme");
  CWnd* p = host.Page();
  const CString before = uitest::Text(p, kSummary);
  uitest::Focus(p, kCount[1]);
  uitest::SetText(p, kCount[1], L"1");  // notification after the 2nd retry of now one
  uitest::AnswerBox(L"Number of retries triggering the notification must be between 1 and 1.", IDOK);
  uitest::Focus(p, kInterval[2]);
  ASSERT_EQ(uitest::Boxes().size(), 1u);
  EXPECT_TRUE(uitest::Focused(p, kAfter[1]));
  EXPECT_EQ(uitest::Text(p, kSummary), before);
  host.Screenshot("requeue-notify-after-refused");
  uitest::SetText(p, kAfter[1], L"1");  // valid again: the summary follows at once
  EXPECT_EQ(uitest::Text(p, kSummary),
            CString(L"Total retry time: 0 days, 01 hours, 00 minutes\n\nNotify sender at: 0 days, 01 hours, 00 minutes\n"));
  EXPECT_EQ(host.Apply(), 1);
  EXPECT_EQ(uitest::Boxes().size(), 1u);
}

// Each notification adds a line to the summary; the summary grows by one line a notification and keeps its
// place and width, so the last line is never cut off.
TEST_F(RequeuePage, SummaryGrowsWithItsLines) {
  settingstest::StoredSettings store(Initial());
  CRequeueIntervalConfig page;
  page.SetData(&store.Send());
  pagetest::PageHost host(page, CRequeueIntervalConfig::IDD, L"Requeuing Scheme");
  CWnd* p = host.Page();
  auto rect = [&] {
    RECT r{};
    uitest::Control(p, kSummary)->GetWindowRect(&r);
    return r;
  };
  const RECT start = rect();  // the total, a blank line and one notification
  for (int stage : {0, 2, 3}) {
    uitest::SetText(p, kCount[stage], L"2");
    uitest::Click(p, kNotify[stage]);
  }
  EXPECT_EQ(uitest::Text(p, kSummary).Replace(L"Notify sender at", L""), 4) << "four notification lines";
  const RECT grown = rect();
  EXPECT_GT(grown.bottom, start.bottom);
  EXPECT_EQ(grown.left, start.left);
  EXPECT_EQ(grown.top, start.top);
  EXPECT_EQ(grown.right, start.right);
  // Every line shown whole, and the summary still clear of the check box under it.
  uitest::ExpectSoundLayout(p, "requeue-summary-four-notifications");
  host.Screenshot("requeue-summary-four-notifications");
}

TEST_F(RequeuePage, UnchangedAndCancelledPagesSaveNothing) {
  settingstest::StoredSettings store(Initial());
  {
    CRequeueIntervalConfig page;
    page.SetData(&store.Send());
    pagetest::PageHost host(page, CRequeueIntervalConfig::IDD, L"Requeuing Scheme");
    EXPECT_EQ(host.Apply(), 1);
  }
  {
    CRequeueIntervalConfig page;
    page.SetData(&store.Send());
    pagetest::PageHost host(page, CRequeueIntervalConfig::IDD, L"Requeuing Scheme");
    uitest::SetText(host.Page(), kCount[0], L"9");
  }
  EXPECT_EQ(store.Send().GetConfigChanged(), 0);
  EXPECT_EQ(store.SaveAndReload(), store.Before());
}

}  // namespace
