// The Administration page under Xvfb: the port and e-mail checks with their messages, an e-mail change
// setting word 3 and the send and receive flags, the synchronisation switch setting word 13 and stored,
// the port hidden by word 1, and nothing set when nothing changed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Common/Gui/GuiResources.h"
#include "family/propstore/DataManager.h"
#include "family/sysconfig/SystemSyncConfig.h"
#include "monitor/CExch2kServiceParams.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/CRulesServiceParams.h"
#include "monitor/CSendServiceParams.h"
#include "monitor/CServerConfigParams.h"
#include "monitor/connections/tests/PageFixture.h"
#include "tests/harness/RepositoryBundles.h"
#include "monitor/core/CServerGeneralDlg.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/uitest/UiTest.h"

namespace {

using enum CServerGeneralDlg::Control;


using W = CServerConfigParams;

// Every test gets new parameter objects, so change flags set in one test cannot carry into
// another.
class AdminPage : public ::testing::Test {
 protected:
  void SetUp() override {
    // The parameter objects load their texts: made once the bundles are found.
    UseRepositoryBundles();
    // As the settings library's entry does: messages of the checks come from its own bundle.
    AfxSetResourceHandle(amGuiResources());
    receive_ = std::make_unique<CReceiveServiceParams>(1);
    rules_ = std::make_unique<CRulesServiceParams>(3);
    send_ = std::make_unique<CSendServiceParams>(2);
    exchange_ = std::make_unique<CExch2kServiceParams>(6);
    // These seeded values are what the page shows first. The first block of ChangesSetTheirWords
    // relies on them to prove that an unchanged page sets nothing.
    send_->getConfig().setAdminEmail(L"admin@example.test");
    exchange_->SetSMTPVSPort(25);
    words_[W::kHideExchangePort] = 0;
  }
  // The page keeps pointers to the fixture's objects, so the checks after Apply read the same
  // objects back.
  void Show(CServerGeneralDlg& page) {
    page.SetData(&manager_, &words_, receive_.get(), rules_.get(), send_.get(), exchange_.get(), nullptr);
  }

  DataManager manager_{false};
  CServerConfigParams words_;
  std::unique_ptr<CReceiveServiceParams> receive_;
  std::unique_ptr<CRulesServiceParams> rules_;
  std::unique_ptr<CSendServiceParams> send_;
  std::unique_ptr<CExch2kServiceParams> exchange_;
};

TEST_F(AdminPage, PortAndEmailChecks) {
  // "@example.test" has 13 characters, so this is 237 'a's. With the domain added it is exactly
  // 250 characters, and the "b" case makes 251.
  const std::wstring local250(250 - std::wstring(L"@example.test").size(), L'a');
  struct Case {
    const char* name;
    const wchar_t* port;
    std::wstring email;
    const wchar_t* refusal;
  };
  // A null refusal means the values must be accepted. Ports 0 and 65536 lie just outside the
  // range, and 1 and 65535 lie on its ends.
  const Case cases[] = {
      {"port 0", L"0", L"admin@example.test", L"Please enter an integer between 1 and 65535."},
      {"port 1", L"1", L"admin@example.test", nullptr},
      {"port 65535", L"65535", L"admin@example.test", nullptr},
      {"port 65536", L"65536", L"admin@example.test", L"Please enter an integer between 1 and 65535."},
      {"e-mail of 250", L"25", local250 + L"@example.test", nullptr},
      {"e-mail of 251", L"25", L"b" + local250 + L"@example.test", L"Please enter no more than 250 characters."},
      {"not an address", L"25", L"not an address", L"Please enter a valid email address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CServerGeneralDlg page;
    Show(page);
    pagetest::PageHost host(page, CServerGeneralDlg::IDD, L"Administration");
    // Clearing the recorded boxes for each case makes the count of two belong to this case alone.
    uitest::ClearBoxes();
    if (c.refusal != nullptr) {
      // A refused value raises one box when leaving is queried and another on Apply. Each needs a
      // queued answer.
      uitest::AnswerBox(c.refusal, IDOK);  // leaving
      uitest::AnswerBox(c.refusal, IDOK);  // OK
    }
    uitest::SetText(host.Page(), kPort, c.port);
    uitest::SetText(host.Page(), kEmail, c.email.c_str());
    // QueryLeave returns 1 to hold the page when a value is refused, and Apply returns 1 only when
    // the values are accepted.
    EXPECT_EQ(c.refusal == nullptr ? 0 : 1, host.QueryLeave());
    EXPECT_EQ(c.refusal == nullptr ? 1 : 0, host.Apply());
    if (c.refusal != nullptr) {
      ASSERT_EQ(2u, uitest::Boxes().size());
      EXPECT_EQ(std::wstring(c.refusal), uitest::Boxes()[0].text);
      // The pointer difference gives the case's index, for example "admin-refused-3" for port
      // 65536.
      host.Screenshot(std::string("admin-refused-") + std::to_string(&c - cases));
    } else {
      EXPECT_TRUE(uitest::Boxes().empty());
    }
  }
}

// Loading and applying without any edit must leave all change words and flags at zero.
TEST_F(AdminPage, ChangesSetTheirWords) {
  {
    CServerGeneralDlg page;
    Show(page);
    pagetest::PageHost host(page, CServerGeneralDlg::IDD, L"Administration");
    EXPECT_EQ(CString(L"admin@example.test"), uitest::Text(host.Page(), kEmail));
    EXPECT_EQ(1, uitest::Check(host.Page(), kSync));
    EXPECT_FALSE(uitest::Visible(host.Page(), kTextLogs));
    EXPECT_EQ(1, host.Apply());
    EXPECT_EQ(0u, words_[W::kAdminEmailChanged]);
    EXPECT_EQ(0u, words_[W::kServerConfigChanged]);
    EXPECT_EQ(0, send_->GetConfigChanged() + receive_->GetConfigChanged() + exchange_->GetConfigChanged());
  }
  // A new page over the same objects starts from the values the first block left.
  CServerGeneralDlg page;
  Show(page);
  pagetest::PageHost host(page, CServerGeneralDlg::IDD, L"Administration");
  uitest::SetText(host.Page(), kEmail, L"boss@example.test");
  uitest::SetText(host.Page(), kPort, L"587");
  // The synchronisation box starts checked, so this click turns it off. That is why the stored
  // configuration read back below reports it disabled.
  uitest::Click(host.Page(), kSync);
  host.Screenshot("admin-changed");
  EXPECT_EQ(1, host.Apply());
  // After the e-mail, port and synchronisation edits, the new address and port are stored, the
  // send, receive and exchange flags are set, and both change words read 1.
  EXPECT_EQ(L"boss@example.test", send_->getConfig().getAdminEmail());
  EXPECT_EQ(1u, words_[W::kAdminEmailChanged]);
  EXPECT_EQ(1, send_->GetConfigChanged());
  EXPECT_EQ(1, receive_->GetConfigChanged());
  EXPECT_EQ(587, exchange_->GetSMTPVSPort());
  EXPECT_EQ(1, exchange_->GetConfigChanged());
  EXPECT_EQ(1u, words_[W::kServerConfigChanged]);
  SystemSyncConfig stored;
  stored.readConfigData(&manager_);
  EXPECT_FALSE(stored.isSystemInfoSyncEnabled());
}

// With word kHideExchangePort at 1, both the port field and its label are hidden.
TEST_F(AdminPage, WordOneHidesThePort) {
  words_[W::kHideExchangePort] = 1;
  CServerGeneralDlg page;
  Show(page);
  pagetest::PageHost host(page, CServerGeneralDlg::IDD, L"Administration");
  EXPECT_FALSE(uitest::Visible(host.Page(), kPort));
  EXPECT_FALSE(uitest::Visible(host.Page(), kPortLabel));
  uitest::SetText(host.Page(), kPort, L"0");  // not checked while hidden
  EXPECT_EQ(1, host.Apply());
  host.Screenshot("admin-port-hidden");
}

}  // namespace
