// The protected domains page under Xvfb: loaded from the embedded store, domains added, edited and
// deleted through the entry dialog, the anti-spoof options, applied, the store reloaded and compared;
// every refusal of the entry dialog; the last domain kept; options and edits that Cancel must not keep.
#include <gtest/gtest.h>

#include "Common/Gui/GuiResources.h"
#include "monitor/CRulesServiceParams.h"
#include "monitor/connections/CProtDomainDlg.h"
#include "monitor/connections/tests/PageFixture.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CListCtrl.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using enum CProtDomainDlg::Control;

// Control ids inside the two modal dialogs the page opens: kDomain and kAdmin in the entry dialog
// raised by kAdd and kEdit, the other four in the options dialog raised by kAdvanced.
constexpr int kDomain = 1024, kAdmin = 1025, kBang = 1334, kSpoofed = 1333, kOptionsOk = 1123, kOptionsCancel = 1124;

// The store each test starts from: two domains given out of order, spoofed-sender denial on and
// bang routing allowed. The page is expected to list example.com first, and reloaded stores are
// compared against this.
ReceiveServiceConfig Initial() {
  ReceiveServiceConfig config;
  config.setProtectedDomains({ProtectedDomain(L"zeta.org", L"admin@zeta.org"),
                              ProtectedDomain(L"example.com", L"postmaster@example.com")});
  config.setIsSpoofedPDFromAddressDenied(true);
  config.setIsBangRoutingDisabled(false);
  return config;
}

// Joins columns 0 and 1 of each row with one space, in display order, so a whole list compares in
// one expectation.
std::vector<CString> Rows(CWnd* page) {
  auto* list = static_cast<CListCtrl*>(uitest::Control(page, kList));
  std::vector<CString> rows;
  for (int i = 0; i < list->GetItemCount(); ++i) rows.push_back(list->GetItemText(i, 0) + L" " + list->GetItemText(i, 1));
  return rows;
}

class ProtDomainPage : public testing::Test {
 protected:
  static void SetUpTestSuite() { monitortest::PrepareRoot(); }
  // Recorded message boxes are cleared so each test's Boxes() holds only its own.
  void SetUp() override {
    AfxSetResourceHandle(amGuiResources());
    uitest::ClearBoxes();
  }
};

TEST_F(ProtDomainPage, EditedDomainsAndOptionsReachTheStore) {
  pagetest::StoredConfig store(Initial());
  CRulesServiceParams rules(3);
  CProtDomainDlg page;
  page.SetData(&store.Params(), &rules);
  {
    // The host lives only in this block, so the page is gone before the rules and the reloaded
    // store are checked.
    pagetest::PageHost host(page, CProtDomainDlg::IDD, L"Protected Domains");
    CWnd* p = host.Page();
    EXPECT_EQ(Rows(p), (std::vector<CString>{L"example.com postmaster@example.com", L"zeta.org admin@zeta.org"}));
    EXPECT_EQ(uitest::Selection(p, kList), 0);
    // The admin field starts as "postmaster@" and follows the typed domain while it holds no
    // address of its own: "b" gives "postmaster@b".
    uitest::OnNextModal([](CWnd* d) {
      EXPECT_EQ(uitest::Text(d, kAdmin), CString(L"postmaster@"));
      uitest::SetText(d, kDomain, L"b");
      EXPECT_EQ(uitest::Text(d, kAdmin), CString(L"postmaster@b"));
      uitest::SetText(d, kDomain, L"Beta.net");
      EXPECT_EQ(uitest::Text(d, kAdmin), CString(L"postmaster@Beta.net"));
      uitest::Screenshot(d, "protected-domain-entry");
      uitest::Click(d, IDOK);
    });
    uitest::Click(p, kAdd);
    // An edit to another letter case of the row's own domain is no duplicate; a typed address without
    // "@" no longer follows the domain.
    uitest::Select(p, kList, 2);
    uitest::OnNextModal([](CWnd* d) {
      uitest::SetText(d, kAdmin, L"hostmaster");
      uitest::SetText(d, kDomain, L"ZETA.org");
      EXPECT_EQ(uitest::Text(d, kAdmin), CString(L"hostmaster"));
      uitest::SetText(d, kAdmin, L"hostmaster@zeta.org");
      uitest::Click(d, IDOK);
    });
    uitest::Click(p, kEdit);
    // Row 1 is now example.com; answering Yes to the confirmation removes it, leaving the two rows
    // checked further down.
    uitest::Select(p, kList, 1);
    uitest::AnswerBox(L"Delete the selected item?", IDYES);
    uitest::Click(p, kDelete);
    // The options dialog opens with spoof denial checked from the store; clicking kBang flips bang
    // routing, which the expected store has disabled.
    uitest::OnNextModal([](CWnd* d) {
      EXPECT_EQ(uitest::Check(d, kSpoofed), 1);
      uitest::Click(d, kBang);
      uitest::Screenshot(d, "anti-spoof-options");
      uitest::Click(d, kOptionsOk);
    });
    uitest::Click(p, kAdvanced);
    EXPECT_EQ(store.Params().GetConfigChanged(), 0) << "the options wait for the page's apply";
    EXPECT_FALSE(store.Params().getConfig().isBangRoutingDisabled());
    host.Screenshot("protected-domains-page");
    EXPECT_EQ(Rows(p), (std::vector<CString>{L"Beta.net postmaster@Beta.net", L"ZETA.org hostmaster@zeta.org"}));
    // 0 from QueryLeave lets the page be left; 1 from Apply reports success.
    EXPECT_EQ(host.QueryLeave(), 0);
    EXPECT_EQ(host.Apply(), 1);
  }
  // Apply marks the rules parameters handed to SetData as changed.
  EXPECT_EQ(rules.GetConfigChanged(), 1);
  ReceiveServiceConfig expected = Initial();
  expected.setProtectedDomains({ProtectedDomain(L"Beta.net", L"postmaster@Beta.net"),
                                ProtectedDomain(L"ZETA.org", L"hostmaster@zeta.org")});
  expected.setIsBangRoutingDisabled(true);
  EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(expected));
}

// Each case is one entry the dialog refuses with its own message box, answered OK; the list must
// stay at two rows and the store untouched.
TEST_F(ProtDomainPage, EntryRefusalsKeepTheDialogOpenAndAddNothing) {
  struct Case {
    const wchar_t* domain;
    const wchar_t* admin;
    const wchar_t* message;
  };
  const Case cases[] = {
      {L"EXAMPLE.com", L"postmaster@EXAMPLE.com", L"Duplicate entry, please try again."},
      {L"", L"postmaster@example.net", L"You must enter both the protected domain name and the email address of its Mail Administrator."},
      {L"example.net", L"nobody", L"Please enter a valid email address"},
      {L"example.net", L"", L"Please enter a valid email address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.message).GetString());
    pagetest::StoredConfig store(Initial());
    CProtDomainDlg page;
    // No rules parameters here: only the store is checked.
    page.SetData(&store.Params(), nullptr);
    {
      pagetest::PageHost host(page, CProtDomainDlg::IDD, L"Protected Domains");
      CWnd* p = host.Page();
      // Cleared again once the page is up, so the single box asserted after the block comes from
      // the entry dialog.
      uitest::ClearBoxes();
      uitest::AnswerBox(c.message, IDOK);
      uitest::OnNextModal([&](CWnd* d) {
        uitest::SetText(d, kDomain, c.domain);
        uitest::SetText(d, kAdmin, c.admin);
        uitest::Click(d, IDOK);
        // A duplicate closes the entry dialog and reopens it with what was typed; the other
        // refusals leave it open.
        if (std::wstring(c.message).find(L"Duplicate") != std::wstring::npos) {
          // The duplicate reopens the dialog with what was typed.
          uitest::OnNextModal([&](CWnd* again) {
            EXPECT_EQ(uitest::Text(again, kDomain), CString(c.domain));
            uitest::Click(again, IDCANCEL);
          });
        } else {
          EXPECT_TRUE(uitest::Visible(d, kDomain)) << "still open";
          uitest::Click(d, IDCANCEL);
        }
      });
      uitest::Click(p, kAdd);
      EXPECT_EQ(Rows(p).size(), 2u);
      // Apply still returns 1 with nothing changed, and the store's changed flag stays 0.
      EXPECT_EQ(host.Apply(), 1);
    }
    ASSERT_EQ(uitest::Boxes().size(), 1u);
    EXPECT_EQ(uitest::Boxes()[0].text, c.message);
    EXPECT_EQ(store.Params().GetConfigChanged(), 0);
    EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(Initial()));
  }
}

// With a single domain, Delete is disabled while Edit works; with no selection, Edit is disabled
// too and Add stays enabled.
TEST_F(ProtDomainPage, TheLastDomainCannotBeDeleted) {
  ReceiveServiceConfig initial = Initial();
  initial.setProtectedDomains({ProtectedDomain(L"only.test", L"postmaster@only.test")});
  pagetest::StoredConfig store(initial);
  CProtDomainDlg page;
  page.SetData(&store.Params(), nullptr);
  pagetest::PageHost host(page, CProtDomainDlg::IDD, L"Protected Domains");
  EXPECT_TRUE(uitest::Enabled(host.Page(), kEdit));
  EXPECT_FALSE(uitest::Enabled(host.Page(), kDelete));
  uitest::Select(host.Page(), kList, -1);
  EXPECT_FALSE(uitest::Enabled(host.Page(), kEdit));
  EXPECT_TRUE(uitest::Enabled(host.Page(), kAdd));
}

TEST_F(ProtDomainPage, OptionsAndEditsThatAreNotAppliedWriteNothing) {
  // Three ways the options go unapplied: the options dialog cancelled, OK pressed with nothing
  // changed, or an option toggled and a row deleted with the page never applied.
  enum Step { kOptionsCancelled, kOptionsUntouched, kDialogCancelled };
  for (Step step : {kOptionsCancelled, kOptionsUntouched, kDialogCancelled}) {
    SCOPED_TRACE(step);
    pagetest::StoredConfig store(Initial());
    CProtDomainDlg page;
    page.SetData(&store.Params(), nullptr);
    {
      pagetest::PageHost host(page, CProtDomainDlg::IDD, L"Protected Domains");
      CWnd* p = host.Page();
      uitest::OnNextModal([step](CWnd* d) {
        // Spoof denial is toggled in every step except kOptionsUntouched.
        if (step != kOptionsUntouched) uitest::Click(d, kSpoofed);
        uitest::Click(d, step == kOptionsCancelled ? kOptionsCancel : kOptionsOk);
      });
      uitest::Click(p, kAdvanced);
      // No Apply here: the host closes with a deleted row and a toggled option pending.
      if (step == kDialogCancelled) {
        uitest::AnswerBox(L"Delete the selected item?", IDYES);
        uitest::Click(p, kDelete);
      } else {
        EXPECT_EQ(host.Apply(), 1);
      }
    }
    // In every step the store keeps its changed flag at 0 and spoof denial on.
    EXPECT_EQ(store.Params().GetConfigChanged(), 0);
    EXPECT_TRUE(store.Params().getConfig().isSpoofedPDFromAddressDenied());
    EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(Initial()));
  }
}

}  // namespace AM_UNITY_ID
}  // namespace
