// The accounts page under Xvfb, over a configuration in the embedded store: a scripted pass (add, rename,
// delete, enable box, several accounts at once) applied and reloaded against a golden; a queue added beside
// the shown page survives the page's apply; Cancel writes nothing.
#include <gtest/gtest.h>

#include "Common/Gui/GuiResources.h"
#include "family/kyr/CKyrQueuesData.h"
#include "monitor/accounts/CDlgEditUser.h"
#include "monitor/accounts/CUserConfig.h"
#include "monitor/accounts/tests/AccountsFixture.h"
#include "monitor/connections/tests/PageFixture.h"
#include "monitor/accounts/tests/DialogScript.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CListCtrl.h"

namespace {

using accountstest::StoredAccounts;
using namespace accountstest;
constexpr int kList = CUserConfig::kList, kAdd = CUserConfig::kAdd, kEdit = CUserConfig::kEdit,
              kDelete = CUserConfig::kDelete;

// The cast assumes the control with the kList id is a list control; Rows, RowOf and the SetCheck
// and InputListSelect calls below all reach the list through this.
CListCtrl* List(CWnd* page) { return static_cast<CListCtrl*>(uitest::Control(page, kList)); }

// Renders each row as its box, column 0 and column 1. A ticked row ann with permissions All
// becomes "[x] ann | All". Comparing whole vectors therefore checks row order, enabled state and
// permissions together.
std::vector<std::wstring> Rows(CWnd* page) {
  CListCtrl* list = List(page);
  std::vector<std::wstring> rows;
  for (int i = 0; i < list->GetItemCount(); ++i) {
    rows.push_back((list->GetCheck(i) ? L"[x] " : L"[ ] ") + list->GetItemText(i, 0).GetStdString() + L" | " +
                   list->GetItemText(i, 1).GetStdString());
  }
  return rows;
}

// Gives the index of the first row whose column 0 equals name, or -1 when no row matches. Callers
// pass the result straight to Select and SetCheck.
int RowOf(CWnd* page, const wchar_t* name) {
  CListCtrl* list = List(page);
  for (int i = 0; i < list->GetItemCount(); ++i) {
    if (list->GetItemText(i, 0) == name) return i;
  }
  return -1;
}

class AccountsPage : public testing::Test {
 protected:
  // Runs once, before the first test of the suite.
  static void SetUpTestSuite() { monitortest::PrepareRoot(); }
  // The dialog templates load from the GUI resource module, so it must be the resource handle
  // before any page is created. Clearing the queued box answers keeps an unused answer from one
  // test out of the next.
  void SetUp() override {
    AfxSetResourceHandle(amGuiResources());
    uitest::ClearBoxes();
  }
};

TEST_F(AccountsPage, ScriptedPassReachesTheStore) {
  StoredAccounts store;
  CUserConfig page;
  // The page works on the store's rules object directly. Nothing is written until Apply, and the
  // store is saved only after the host is gone.
  page.SetData(L"/opt/amgate", &store.Rules(), nullptr);
  {
    // The host lives in this block so the page window is closed before the store is checked below
    // it.
    pagetest::PageHost host(page, CUserConfig::IDD, L"Accounts");
    CWnd* p = host.Page();
    // These rows are the fixture's stored accounts in their stored order; alice starts disabled.
    EXPECT_EQ(Rows(p), (std::vector<std::wstring>{L"[x] ann | All", L"[x] bob | Message Search,",
                                                  L"[x] jimbob | Queues,",
                                                  L"[ ] alice | Rules admin,Dashboard Access,"}));
    EXPECT_EQ(uitest::Selection(p, kList), 0);
    // Add: a rules administrator who manages the Spam queue.
    uitest::OnNextModal([](CWnd* d) {
      EXPECT_EQ(uitest::Check(d, D::kEnabled), 1) << "a new account starts enabled";
      EXPECT_EQ(Queues(d), (std::vector<std::wstring>{L"Isolate - All Users=1", L"Spam=1", L"Virus=1"}));
      EXPECT_FALSE(uitest::Enabled(d, D::kQueueTree));
      Fill(d, L"carol", L"carolpw", L"carolpw", L"carol@example.test");
      uitest::Click(d, D::kRules);
      uitest::Click(d, D::kMessageAdmin);
      // Index 2 of the scope list is the queues-only choice, which enables the queue tree.
      uitest::Select(d, D::kScope, 2);  // Queues only
      EXPECT_TRUE(uitest::Enabled(d, D::kQueueTree));
      CheckQueue(d, L"Spam", true);
      uitest::Screenshot(d, "account-dialog");
      uitest::Click(d, IDOK);
    });
    uitest::Click(p, kAdd);
    // After Add, the page selects the new account's row.
    EXPECT_EQ(uitest::Selection(p, kList), RowOf(p, L"carol"));
    // Edit bob: renamed; his directory connection follows.
    uitest::Select(p, kList, RowOf(p, L"bob"));
    // The expected texts show the edit dialog is filled from the selected account, stored password
    // included.
    uitest::OnNextModal([](CWnd* d) {
      EXPECT_EQ(uitest::Text(d, D::kName), CString(L"bob"));
      EXPECT_EQ(uitest::Text(d, D::kPassword), CString(L"bobpass"));
      EXPECT_EQ(uitest::Text(d, D::kEmail), CString(L"bob@example.test"));
      EXPECT_EQ(uitest::Check(d, D::kMessageAdmin), 1);
      EXPECT_EQ(uitest::Selection(d, D::kScope), 1) << "Message Search Only";
      uitest::SetText(d, D::kName, L"robert");
      uitest::Click(d, IDOK);
    });
    uitest::Click(p, kEdit);
    // Delete alice (jimbob, in the same entry, stays).
    uitest::Select(p, kList, RowOf(p, L"alice"));
    // The confirmation box is modal inside the Delete click, so its answer is queued first.
    uitest::AnswerBox(L"Delete the selected item(s)?", IDYES);
    uitest::Click(p, kDelete);
    // The enabled box of a row: jimbob disabled at once.
    List(p)->SetCheck(RowOf(p, L"jimbob"), FALSE);
    // Several accounts: only permissions, flags and queues change.
    amui::InputListSelect(List(p)->m_hWnd, {RowOf(p, L"ann"), RowOf(p, L"carol")});
    uitest::OnNextModal([](CWnd* d) {
      EXPECT_EQ(uitest::Text(d, D::kName), CString(L"Mulitiple selected accounts"));
      EXPECT_EQ(uitest::Text(d, D::kPassword), CString(L"******"));
      EXPECT_EQ(uitest::Text(d, D::kEmail), CString(L"Multiple selected accounts emails"));
      for (int id : {D::kName, D::kPassword, D::kConfirm, D::kEmail}) EXPECT_FALSE(uitest::Enabled(d, id));
      EXPECT_EQ(uitest::Check(d, D::kAll), 1) << "the first selected account's permissions";
      // kAll starts ticked, so this click clears it. The next two clicks tick the dashboard
      // permissions, and kEnabled is cleared, which disables both accounts.
      uitest::Click(d, D::kAll);
      uitest::Click(d, D::kDashboardAccess);
      uitest::Click(d, D::kDashboardAdmin);
      uitest::Click(d, D::kEnabled);
      uitest::Screenshot(d, "account-dialog-several");
      uitest::Click(d, IDOK);
    });
    uitest::Click(p, kEdit);
    host.Screenshot("accounts-page");
    // The rows are compared in the order the page shows them after the edits.
    EXPECT_EQ(Rows(p), (std::vector<std::wstring>{L"[ ] jimbob | Queues,", L"[x] robert | Message Search,",
                                                  L"[ ] ann | Dashboard Access,Dashboard Administration,",
                                                  L"[ ] carol | Dashboard Access,Dashboard Administration,"}));
    // QueryLeave returning 0 lets the host go on to Apply, and Apply returns 1.
    EXPECT_EQ(host.QueryLeave(), 0);
    EXPECT_EQ(host.Apply(), 1);
  }
  // Read after the host is destroyed, so the flag reflects what Apply left on the rules object.
  EXPECT_EQ(store.Rules().GetConfigChanged(), 1);
  // The save-and-reload round trip must produce the golden text exactly.
  EXPECT_EQ(store.SaveAndReload(), accountstest::Golden("scripted-pass.txt"));
}

// The queue page shares the accounts' data: a queue it adds after the accounts page was shown is in what
// the accounts page writes. Edits the dialog ends without applying write nothing.
TEST_F(AccountsPage, SharedQueueEditSurvivesAndCancelWritesNothing) {
  {
    // This half has its own store and page, both destroyed at the end of the block before the
    // second half starts.
    StoredAccounts store;
    CUserConfig page;
    page.SetData(L"/opt/amgate", &store.Rules(), nullptr);
    pagetest::PageHost host(page, CUserConfig::IDD, L"Accounts");
    // The shared queues object is the one the page already holds. The queue is added after the
    // page was shown, as the queue page would add it.
    std::shared_ptr<CKyrQueuesData> queuePage = store.Rules().ShareQueuesData();
    ASSERT_TRUE(queuePage->AddQueue(L"Later", L"/q/later/", accountstest::List({L"jimbob"}), CString(), CString(), 10,
                                    FALSE, FALSE));
    uitest::Select(host.Page(), kList, RowOf(host.Page(), L"ann"));
    uitest::OnNextModal([](CWnd* d) {
      // ann has all permissions, so the dialog lists the new queue last, with the value 2.
      EXPECT_EQ(Queues(d).back(), L"Later=2") << "ann has all permissions: every queue";
      uitest::Click(d, IDOK);
    });
    uitest::Click(host.Page(), kEdit);
    EXPECT_EQ(host.Apply(), 1);
    const std::string after = store.SaveAndReload();
    // The written text must hold both the new queue's path and its users, now with ann after
    // jimbob.
    EXPECT_NE(after.find("Later;/q/later/"), std::string::npos) << after;
    EXPECT_NE(after.find("Later;jimbob;ann"), std::string::npos) << after;
  }
  StoredAccounts store;
  // Taken before the page exists, so it is the unedited configuration to compare against at the
  // end.
  const std::string before = store.SaveAndReload();
  CUserConfig page;
  page.SetData(L"/opt/amgate", &store.Rules(), nullptr);
  {
    pagetest::PageHost host(page, CUserConfig::IDD, L"Accounts");
    // With nothing selected by the test, the delete acts on the page's initial selection.
    uitest::AnswerBox(L"Delete the selected item(s)?", IDYES);
    uitest::Click(host.Page(), kDelete);
    uitest::OnNextModal([](CWnd* d) {
      Fill(d, L"zed", L"zedpass", L"zedpass", L"zed@example.test");
      uitest::Click(d, D::kRules);
      // Cancel closes the add dialog, so the filled-in account is dropped.
      uitest::Click(d, IDCANCEL);
    });
    uitest::Click(host.Page(), kAdd);
    // The four initial rows minus the deleted one, with no row added by the cancelled dialog.
    EXPECT_EQ(Rows(host.Page()).size(), 3u);
  }
  // The host closed without Apply, so the rules object was never marked changed and the deletion
  // is not written.
  EXPECT_EQ(store.Rules().GetConfigChanged(), 0);
  EXPECT_EQ(store.SaveAndReload(), before);
}

}  // namespace
