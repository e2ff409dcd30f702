// The receive connections page under Xvfb: every check in its order with its message, the switch it turns
// back on and the field it focuses; the recommendation shown once; edits reaching the store.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "monitor/connections/tests/PageFixture.h"
#include "monitor/receive/CConnectionsDlg.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using enum CConnectionsDlg::Control;

// Every optional limit starts switched off. Relay 900 and unknown 100 are at or below the active
// 1000, so the baseline itself passes every check.
ReceiveServiceConfig Initial() {
  ReceiveServiceConfig config;
  config.setMaxActiveConnections(1000);
  config.setIsMaxRelayConnectionsEnabled(false);
  config.setMaxRelayConnections(900);
  config.setIsMaxUnknownConnectionsEnabled(false);
  config.setMaxUnknownConnections(100);
  config.setSMTPTimeout(300);
  config.setIsMaxFileSizeLimited(false);
  config.setMaxMessageSize(20);
  config.setIsMaxLimitPerConnectionEnabled(false);
  config.setMaxDataPerConnection(70);
  config.setIsMaxMessagesPerConnectionEnabled(false);
  config.setMaxMessagesPerConnection(10);
  return config;
}

class ConnectionsPage : public testing::Test {
 protected:
  static void SetUpTestSuite() { monitortest::PrepareRoot(); }
  void SetUp() override { uitest::ClearBoxes(); }
};

TEST_F(ConnectionsPage, EachCheckRefusesWithItsMessageSwitchAndFocus) {
  struct Case {
    const char* name;
    std::function<void(CWnd*)> edit;
    const wchar_t* message;
    int check;  // switched back on, 0 none
    int focus;
  };
  // `set` types into a field. `on` first clicks the limit's switch on, enabling its field, then
  // types into it.
  auto set = [](int id, const wchar_t* text) { return [=](CWnd* p) { uitest::SetText(p, id, text); }; };
  auto on = [](int check, int id, const wchar_t* text) {
    return [=](CWnd* p) {
      uitest::Click(p, check);
      uitest::SetText(p, id, text);
    };
  };
  const Case cases[] = {
      {"active 0", set(kActive, L"0"), L"The maximum active inbound connections must be greater than 0", 0, kActive},
      {"active empty", set(kActive, L""), L"The maximum active inbound connections must be greater than 0", 0, kActive},
      // A pasted sign gets past the digits-only edit; stored unsigned it would become about four thousand million.
      {"active -5", set(kActive, L"-5"), L"The maximum active inbound connections must be greater than 0", 0, kActive},
      {"known above active", on(kKnownCheck, kKnown, L"1001"), L"The maximum connections for trusted IP addresses", kKnownCheck, kKnown},
      {"known 0", on(kKnownCheck, kKnown, L"0"), L"The maximum connections for trusted IP addresses", kKnownCheck, kKnown},
      {"unknown above active", on(kUnknownCheck, kUnknown, L"1001"), L"The maximum connections for non-trusted IP addresses", kUnknownCheck, kUnknown},
      {"timeout 0", set(kTimeout, L"0"), L"The idle connection timeout must be between 1 and 3600.", 0, kTimeout},
      {"timeout 3601", set(kTimeout, L"3601"), L"The idle connection timeout must be between 1 and 3600.", 0, kTimeout},
      {"data 1", on(kDataCheck, kData, L"1"), L"The maximum data size per connection must be between 2 and 700.", kDataCheck, kData},
      {"data 701", on(kDataCheck, kData, L"701"), L"The maximum data size per connection must be between 2 and 700.", kDataCheck, kData},
      {"size 501", on(kSizeCheck, kSize, L"501"), L"The maximum message size must be between 1 and 500.", kSizeCheck, kSize},
      {"size 70 data 70",
       [](CWnd* p) {
         // The size is set to 70 and the data limit is switched on with its stored 70. Because the
         // data limit must be greater than the message size, the equal values are refused.
         uitest::Click(p, kSizeCheck);
         uitest::SetText(p, kSize, L"70");
         uitest::Click(p, kDataCheck);
       },
       L"The maximum data size per connection must be greater than the maximum message size.", kDataCheck, kData},
      {"messages 101", on(kMessagesCheck, kMessages, L"101"), L"The maximum messages per connection must be between 1 and 100.", kMessagesCheck, kMessages},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh store and page for every case keep one case's edits out of the next.
    pagetest::StoredConfig store(Initial());
    CConnectionsDlg page;
    page.SetData(&store.Params());
    {
      pagetest::PageHost host(page, CConnectionsDlg::IDD, L"Connections");
      c.edit(host.Page());
      // Boxes raised while editing are dropped, so only the apply refusal is counted.
      uitest::ClearBoxes();
      uitest::AnswerBox(c.message, IDOK);
      // A refused apply returns 0 and moves focus to the offending field. The refused limit's
      // switch must still be checked.
      EXPECT_EQ(host.Apply(), 0);
      EXPECT_TRUE(uitest::Focused(host.Page(), c.focus));
      if (c.check != 0) {
        EXPECT_EQ(uitest::Check(host.Page(), c.check), 1);
      }
      // Index 11 is the "size 70 data 70" case.
      if (&c == cases + 11) host.Screenshot("connections-refusal");
    }
    ASSERT_EQ(uitest::Boxes().size(), 1u);
    // A find result of 0 means the box text begins with the case's message; the message may be
    // only a prefix.
    EXPECT_EQ(uitest::Boxes()[0].text.find(c.message), 0u);
    // The refusal leaves the store exactly as seeded.
    EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(Initial()));
  }
}

TEST_F(ConnectionsPage, EditsReachTheStoreWithTheRecommendationShownOnce) {
  pagetest::StoredConfig store(Initial());
  CConnectionsDlg page;
  page.SetData(&store.Params());
  {
    pagetest::PageHost host(page, CConnectionsDlg::IDD, L"Connections");
    CWnd* p = host.Page();
    EXPECT_EQ(uitest::Text(p, kActive), CString(L"1000"));
    EXPECT_FALSE(uitest::Enabled(p, kKnown));
    uitest::SetText(p, kActive, L"1600");
    uitest::Click(p, kKnownCheck);
    uitest::SetText(p, kKnown, L"1600");  // equal to the active maximum passes
    uitest::Click(p, kSizeCheck);
    uitest::SetText(p, kSize, L"69");
    uitest::Click(p, kDataCheck);
    uitest::SetText(p, kTimeout, L"3600");
    uitest::SetText(p, kUnknown, L"0");  // switched off: never checked, kept as typed
    // 1600 is above 1500, so leaving the page shows the recommendation. QueryLeave still returns
    // 0.
    uitest::AnswerBox(L"it is recommended that the maximum connections be no more than 1500.", IDOK);
    EXPECT_EQ(host.QueryLeave(), 0);
    host.Screenshot("connections-page");
    EXPECT_EQ(host.Apply(), 1);
  }
  // Apply does not repeat the recommendation shown on leaving.
  ASSERT_EQ(uitest::Boxes().size(), 1u);
  ReceiveServiceConfig expected = Initial();
  expected.setMaxActiveConnections(1600);
  expected.setIsMaxRelayConnectionsEnabled(true);
  expected.setMaxRelayConnections(1600);
  expected.setIsMaxFileSizeLimited(true);
  expected.setMaxMessageSize(69);
  expected.setIsMaxLimitPerConnectionEnabled(true);
  expected.setSMTPTimeout(3600);
  // The unknown limit stays switched off but keeps the 0 typed into it.
  expected.setMaxUnknownConnections(0);
  EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(expected));
}

TEST_F(ConnectionsPage, ClearingASwitchOverAZeroIsRefusedAndUnchangedPagesSaveNothing) {
  ReceiveServiceConfig initial = Initial();
  initial.setIsMaxMessagesPerConnectionEnabled(true);
  pagetest::StoredConfig store(initial);
  CConnectionsDlg page;
  page.SetData(&store.Params());
  {
    pagetest::PageHost host(page, CConnectionsDlg::IDD, L"Connections");
    uitest::SetText(host.Page(), kMessages, L"0");
    // The flag is reset so the check below shows that the refused click did not mark the page
    // modified.
    page.m_bModified = false;
    uitest::AnswerBox(L"The maximum messages per connection must be between 1 and 100.", IDOK);
    // Clearing the switch while its field holds 0 is refused: the switch stays checked and focus
    // moves to the field.
    uitest::Click(host.Page(), kMessagesCheck);
    EXPECT_EQ(uitest::Check(host.Page(), kMessagesCheck), 1);
    EXPECT_TRUE(uitest::Focused(host.Page(), kMessages));
    EXPECT_FALSE(page.m_bModified);
    uitest::SetText(host.Page(), kMessages, L"10");
    // With the original 10 back and the flag cleared, Apply succeeds, yet the parameters report no
    // change, so nothing is written.
    page.m_bModified = false;
    EXPECT_EQ(host.Apply(), 1);
  }
  EXPECT_EQ(store.Params().GetConfigChanged(), 0);
  EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(initial));
}

// A sign typed with real keys into a limit is refused (the field takes digits only). One that reaches it
// otherwise, in a limit then switched off, passes every check (switched-off limits are not range-checked); the
// store keeps the limit's value instead of a wrapped four billion.
TEST_F(ConnectionsPage, ANegativeTypedIntoALimitSwitchedOffKeepsTheStoredValue) {
  struct Case {
    const char* name;
    int check;
    int edit;
  };
  const Case cases[] = {
      {"known", kKnownCheck, kKnown}, {"unknown", kUnknownCheck, kUnknown}, {"size", kSizeCheck, kSize},
      {"data", kDataCheck, kData},    {"messages", kMessagesCheck, kMessages},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uitest::ClearBoxes();
    pagetest::StoredConfig store(Initial());
    CConnectionsDlg page;
    page.SetData(&store.Params());
    {
      pagetest::PageHost host(page, CConnectionsDlg::IDD, L"Connections");
      CWnd* p = host.Page();
      uitest::Click(p, c.check);
      uitest::SetText(p, c.edit, L"");
      uitest::Focus(p, c.edit);
      // Typed with real keys, the sign is dropped by the field; the wait lets the key events
      // arrive, leaving "5".
      uitest::Type("-5");
      ASSERT_TRUE(uitest::WaitFor([&] { return uitest::Text(p, c.edit) == L"5"; }));
      // Setting the text directly puts the sign in the field, which typing could not do.
      uitest::SetText(p, c.edit, L"-5");
      // The limit is switched off again, so its negative value is never range-checked.
      uitest::Click(p, c.check);
      host.Screenshot(std::string("connections-negative-off-") + c.name);
      EXPECT_EQ(host.QueryLeave(), 0);
      EXPECT_EQ(host.Apply(), 1);
    }
    EXPECT_TRUE(uitest::Boxes().empty());
    EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(Initial()));
  }
}

}  // namespace AM_UNITY_ID
}  // namespace
