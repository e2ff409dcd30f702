// The directory harvest detection page under Xvfb: a directory connection made through ConfigureLDAP,
// detection enabled and its limits, the domain substitution synchronised with the protected domains,
// applied and compared after a reload; every refusal (no connection, each limit, the hours); values
// replaced silently while detection is off; Cancel.
#include <gtest/gtest.h>

#include "Common/Gui/GuiResources.h"
#include "family/kyrldap/LDAPConnectionNames.h"
#include "family/kyrldap/ui/CLDAPConnectionsDlg.h"
#include "family/kyrldap/ui/CLDAPProfileDlg.h"
#include "monitor/connections/CDhaDetectionDlg.h"
#include "monitor/connections/CDomainSubstitution.h"
#include "monitor/connections/tests/PageFixture.h"
#include "platform/afx/AfxColl.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CListBox.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using enum CDhaDetectionDlg::Control;


// Control ids of the domain substitution dialog's primary-domain selector and its list, of its
// Add, Edit and Remove buttons, and of the text box in its entry dialog.
constexpr int kPrimary = 1029, kNames = 1030, kSubAdd = 1107, kSubEdit = 1108, kSubRemove = 1032, kSubText = 1035;

// Detection is off with deny as the action, limits of 5 per connection, 30 per IP and 24 hours.
// One substitution belongs to gone.test, which is not a protected domain; after the page applies,
// the expected store no longer holds it.
ReceiveServiceConfig Initial() {
  ReceiveServiceConfig config;
  config.setProtectedDomains({ProtectedDomain(L"example.com", L"postmaster@example.com"),
                              ProtectedDomain(L"other.org", L"postmaster@other.org")});
  config.setIsDHADetectionEnabled(false);
  config.setDHAAction(ReceiveServiceConfig::DHA_DENY_CONNECTIONS);
  config.setMaxInvalidAddrsPerConForDHA(5);
  config.setMaxInvalidAddrsPerIPForDHA(30);
  config.setDHAHoursToBlock(24);
  config.setDHADomainSubstitutions({DomainSubstitution(L"gone.test", DomainList{L"old.test"}),
                                    DomainSubstitution(L"other.org", DomainList{L"other.net"})});
  return config;
}

// Reads the substitution names of the primary domain currently shown, in list order.
std::vector<CString> Names(CWnd* d) {
  auto* list = static_cast<CListBox*>(uitest::Control(d, kNames));
  std::vector<CString> rows(static_cast<size_t>(list->GetCount()));
  for (size_t i = 0; i < rows.size(); ++i) list->GetText(static_cast<int>(i), rows[i]);
  return rows;
}

class DhaPage : public testing::Test {
 protected:
  static void SetUpTestSuite() { monitortest::PrepareRoot(); }
  void SetUp() override {
    AfxSetResourceHandle(amGuiResources());
    uitest::ClearBoxes();
  }
};

TEST_F(DhaPage, AConnectionLimitsAndSubstitutionsReachTheStore) {
  pagetest::StoredConfig store(Initial());
  CDhaDetectionDlg page;
  // The page is given the store's own DataManager, so the directory connection created through the
  // dialogs is saved with the configuration.
  page.SetData(&store.Params(), nullptr, &store.Manager(), nullptr);
  {
    pagetest::PageHost host(page, CDhaDetectionDlg::IDD, L"Directory Harvest Detection");
    CWnd* p = host.Page();
    // The connection button is enabled only while detection is checked. The substitution button
    // stays disabled until its check box is set.
    EXPECT_FALSE(uitest::Enabled(p, kLDAP));
    uitest::Click(p, kEnable);
    EXPECT_TRUE(uitest::Enabled(p, kLDAP));
    EXPECT_FALSE(uitest::Enabled(p, kSubstitutionButton));
    // With detection on and no connection, Apply is refused with one box and returns 0.
    uitest::AnswerBox(L"Please configure an LDAP connection.", IDOK);
    EXPECT_EQ(host.Apply(), 0) << "detection needs a directory connection";
    // The nested OnNextModal must be registered before Add is clicked, so the profile dialog
    // opened by Add gets its own script.
    uitest::OnNextModal([](CWnd* d) {
      uitest::OnNextModal([](CWnd* profile) {
        uitest::SetText(profile, CLDAPProfileDlg::kName, L"corp");
        uitest::SetText(profile, CLDAPProfileDlg::kServer, L"127.0.0.1");
        uitest::Click(profile, CLDAPProfileDlg::kLDAPS);
        uitest::Screenshot(profile, "ldap-profile");
        uitest::Click(profile, IDOK);
      });
      uitest::Click(d, CLDAPConnectionsDlg::kAdd);
      uitest::Click(d, IDOK);
    });
    uitest::Click(p, kLDAP);
    EXPECT_EQ(store.Params().GetThirdChanged(), 1);
    uitest::SetText(p, kPerConnection, L"2");
    uitest::SetText(p, kPerIP, L"10");
    uitest::Click(p, kLogOnly);
    uitest::Click(p, kSubstitution);
    // One answer is queued because " Mail.Example.COM " is trimmed and lower-cased to
    // "mail.example.com" when added, so the second typed entry is a duplicate of it.
    uitest::AnswerBox(L"Duplicated entries.", IDOK);
    uitest::OnNextModal([](CWnd* d) {
      auto edit = [d](const wchar_t* typed, int button) {
        uitest::OnNextModal([typed](CWnd* e) {
          uitest::SetText(e, kSubText, typed);
          uitest::Click(e, IDOK);
        });
        uitest::Click(d, button);
      };
      // The first protected domain is shown first; it has no substitutions, so nothing is
      // selected.
      EXPECT_EQ(uitest::Text(d, kPrimary), CString(L"example.com"));
      EXPECT_TRUE(Names(d).empty());
      EXPECT_EQ(uitest::Selection(d, kNames), -1);
      for (const wchar_t* typed : {L" Mail.Example.COM ", L"mail.example.com", L"old.example.com", L"relay.example.com"}) {
        edit(typed, kSubAdd);
      }
      EXPECT_EQ(Names(d), (std::vector<CString>{L"mail.example.com", L"old.example.com", L"relay.example.com"}));
      uitest::Select(d, kNames, 2);
      // Edit keeps the typed case ("Relay.Example.COM"), whereas Add lower-cased its entries.
      edit(L"Relay.Example.COM", kSubEdit);
      EXPECT_EQ(Names(d), (std::vector<CString>{L"mail.example.com", L"old.example.com", L"Relay.Example.COM"}));
      EXPECT_EQ(uitest::Selection(d, kNames), 2) << "the edited entry stays selected in its place";
      uitest::Select(d, kNames, 1);
      uitest::Click(d, kSubRemove);
      EXPECT_EQ(Names(d), (std::vector<CString>{L"mail.example.com", L"Relay.Example.COM"}));
      EXPECT_EQ(uitest::Selection(d, kNames), -1);
      uitest::Screenshot(d, "domain-substitution-example");
      // Switching the primary domain to index 1 shows other.org's stored substitution and selects
      // it.
      uitest::Select(d, kPrimary, 1);
      EXPECT_EQ(Names(d), (std::vector<CString>{L"other.net"}));
      EXPECT_EQ(uitest::Selection(d, kNames), 0) << "the first entry is selected when a domain is shown";
      edit(L"Other.Info", kSubEdit);
      EXPECT_EQ(Names(d), (std::vector<CString>{L"Other.Info"}));
      EXPECT_EQ(uitest::Selection(d, kNames), 0);
      uitest::Screenshot(d, "domain-substitution");
      uitest::Click(d, IDOK);
    });
    uitest::Click(p, kSubstitutionButton);
    host.Screenshot("dha-page");
    EXPECT_EQ(host.Apply(), 1);
  }
  // Two boxes: the missing-connection refusal and the duplicate entry.
  EXPECT_EQ(uitest::Boxes().size(), 2u);
  CStringList names;
  GetLDAPConnectionNames(&store.Manager(), &names);
  ASSERT_EQ(names.GetCount(), 1);
  EXPECT_EQ(names.GetHead(), CString(L"corp"));
  // Besides the changed settings, gone.test's substitution is absent: only other.org and
  // example.com keep entries.
  ReceiveServiceConfig expected = Initial();
  expected.setIsDHADetectionEnabled(true);
  expected.setIsDHADomainSubstitutionEnabled(true);
  expected.setDHAAction(ReceiveServiceConfig::DHA_LOG_ONLY);
  expected.setMaxInvalidAddrsPerConForDHA(2);
  expected.setMaxInvalidAddrsPerIPForDHA(10);
  expected.setDHADomainSubstitutions(
      {DomainSubstitution(L"other.org", DomainList{L"Other.Info"}),
       DomainSubstitution(L"example.com", DomainList{L"mail.example.com", L"Relay.Example.COM"})});
  EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(expected));
}

// Each case sets one limit out of range, from 0 per connection to 101 per IP to 61 hours; the
// message and the focused field must match that limit.
TEST_F(DhaPage, EachRefusalShowsItsMessageFocusesItsFieldAndSavesNothing) {
  struct Case {
    const wchar_t* perConnection;
    const wchar_t* perIP;
    const wchar_t* hours;
    const wchar_t* message;
    int focus;
  };
  const Case cases[] = {
      {L"0", L"30", L"24", L"The maximum invalid addresses per connection must be between 1 and 100.", kPerConnection},
      {L"5", L"101", L"24", L"The maximum invalid addresses from each IP per hour must be between 1 and 100.", kPerIP},
      {L"5", L"30", L"61", L"You can only deny connections from the IP that's suspected of doing a DHA attacks for [1..60] hours.", kHours},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.message).GetString());
    ReceiveServiceConfig initial = Initial();
    initial.setIsDHADetectionEnabled(true);
    pagetest::StoredConfig store(initial);
    // A connection profile is added to the manager after loading, so the directory check passes
    // and only the limit is refused.
    store.Manager().UpdateData(L"LDAPProfile:corp", L"ServerName", L"127.0.0.1");
    CDhaDetectionDlg page;
    page.SetData(&store.Params(), nullptr, &store.Manager(), nullptr);
    {
      pagetest::PageHost host(page, CDhaDetectionDlg::IDD, L"Directory Harvest Detection");
      CWnd* p = host.Page();
      uitest::Click(p, kDeny);
      uitest::SetText(p, kPerConnection, c.perConnection);
      uitest::SetText(p, kPerIP, c.perIP);
      uitest::SetText(p, kHours, c.hours);
      uitest::ClearBoxes();
      // Two answers are queued because both Apply and QueryLeave check the values, and each shows
      // the same message.
      uitest::AnswerBox(c.message, IDOK);
      uitest::AnswerBox(c.message, IDOK);
      EXPECT_EQ(host.Apply(), 0);
      EXPECT_TRUE(uitest::Focused(p, c.focus));
      EXPECT_NE(host.QueryLeave(), 0);
    }
    ASSERT_EQ(uitest::Boxes().size(), 2u);
    // A refusal leaves the change flag at 0, so the reload equals the stored initial
    // configuration.
    EXPECT_EQ(store.Params().GetConfigChanged(), 0);
    EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(initial));
  }
}

// With detection off, out-of-range limits raise no message. Apply returns 1 and the fields revert
// to the stored 30 and 5.
TEST_F(DhaPage, WhileOffBadValuesAreReplacedSilentlyAndNothingSelectedIsRefused) {
  pagetest::StoredConfig store(Initial());
  CDhaDetectionDlg page;
  page.SetData(&store.Params(), nullptr, &store.Manager(), nullptr);
  {
    pagetest::PageHost host(page, CDhaDetectionDlg::IDD, L"Directory Harvest Detection");
    CWnd* p = host.Page();
    uitest::SetText(p, kPerIP, L"500");
    uitest::SetText(p, kPerConnection, L"0");
    EXPECT_EQ(host.Apply(), 1);
    EXPECT_EQ(uitest::Text(p, kPerIP), CString(L"30"));
    EXPECT_EQ(uitest::Text(p, kPerConnection), CString(L"5"));
  }
  EXPECT_TRUE(uitest::Boxes().empty());
  // The substitution dialog by itself: editing or removing with nothing selected.
  CDomainSubstitution dlg(Initial().getProtectedDomains(), {}, nullptr);
  uitest::AnswerBox(L"No item selected in the list.", IDOK);
  uitest::AnswerBox(L"No item selected in the list.", IDOK);
  uitest::RunModal(dlg, [](CWnd* d) {
    uitest::Click(d, kSubEdit);
    uitest::Click(d, kSubRemove);
    uitest::Click(d, IDCANCEL);
  });
  EXPECT_EQ(uitest::Boxes().size(), 2u);
}

}  // namespace AM_UNITY_ID
}  // namespace
