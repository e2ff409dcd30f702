// The settings page base under Xvfb: a page shown as the settings dialog shows it answers the dialog's leave
// and OK requests by its data exchange unless it answers them itself, and OK and Cancel commands (Return and
// Escape reach the settings dialog, not the page) leave it shown.
#include <gtest/gtest.h>

#include "Common/Gui/GuiResources.h"
#include "monitor/core/CSettingsPage.h"
#include "monitor/core/tests/SettingsFixtureBundle.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/uitest/UiTest.h"
#include "tests/harness/RepositoryBundles.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

// A page whose exchange fails when told to, and which may answer the requests itself.
class ExchangePage : public CSettingsPage {
 public:
  ExchangePage() : CSettingsPage(900, nullptr) { SetTemplateModule(SettingsFixtureBundle()); }
  bool m_refuse = false;
  LRESULT m_ownLeave = -1;  // -1: the base answers
  LRESULT m_ownApply = -1;

 protected:
  void DoDataExchange(CDataExchange* dx) override {
    if (m_refuse) dx->Fail();
  }
  LRESULT OnQueryLeave(WPARAM w, LPARAM l) override {
    return m_ownLeave >= 0 ? m_ownLeave : CSettingsPage::OnQueryLeave(w, l);
  }
  LRESULT OnApply(WPARAM w, LPARAM l) override { return m_ownApply >= 0 ? m_ownApply : CSettingsPage::OnApply(w, l); }
};

class SettingsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseRepositoryBundles();
    AfxSetResourceHandle(amGuiResources());
    ASSERT_NE(nullptr, SettingsFixtureBundle());
  }
  void Show(ExchangePage& page) {
    ASSERT_TRUE(page.Create(900, &parent_));
    page.ShowWindow(SW_SHOW);
    uitest::Pump(50);
  }
  uitest::RecordingParent parent_{400, 300, L"Settings page"};
};

TEST_F(SettingsPageTest, RequestsAnsweredByTheExchangeOrThePage) {
  struct Case {
    const char* name;
    bool refuse;
    LRESULT ownLeave, ownApply;
    LRESULT leave, apply;
  };
  const Case cases[] = {{"exchange succeeds", false, -1, -1, 0, 1},
                        {"exchange fails", true, -1, -1, 1, 0},
                        {"page keeps itself shown and refuses OK", false, 1, 0, 1, 0},
                        {"page lets go and applies despite its exchange", true, 0, 1, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExchangePage page;
    Show(page);
    page.m_refuse = c.refuse;
    page.m_ownLeave = c.ownLeave;
    page.m_ownApply = c.ownApply;
    EXPECT_EQ(c.leave, page.SendMessage(WM_PAGE_QUERYLEAVE));
    EXPECT_EQ(c.apply, page.SendMessage(WM_PAGE_APPLY));
    page.DestroyWindow();
  }
}

TEST_F(SettingsPageTest, OkAndCancelCommandsLeaveThePageShown) {
  ExchangePage page;
  Show(page);
  for (int command : {IDOK, IDCANCEL}) {
    page.SendMessage(WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
    uitest::Pump(20);
    EXPECT_TRUE(::IsWindowVisible(page.m_hWnd)) << command;
  }
  EXPECT_FALSE(page.IsModified());
  uitest::Screenshot(&parent_, "settings-page");
  page.DestroyWindow();
}

}  // namespace AM_UNITY_ID
}  // namespace
