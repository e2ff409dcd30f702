// The queue management page under Xvfb: the queues as stored (management, users, type), a queue added and one
// edited through the editor and one deleted, the store reloaded and its seven lists equal to a golden file;
// the deletion checks (a rule's queue, messages reported or lying in the folder, the audit queue) and the
// confirmations; Cancel saves nothing; the accounts page's edits to the shared queue data show.
#include <gtest/gtest.h>

#include <fstream>

#include "Common/Gui/CNewFolderDlg.h"
#include "family/kyr/amQueueEntryManager.h"
#include "monitor/queues/CDlgConfigQueueAction.h"
#include "monitor/queues/CDlgEditQueue.h"
#include "monitor/queues/CQueueConfig.h"
#include "monitor/queues/tests/QueuePageFixture.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using namespace queuetest;
using P = CQueueConfig;
using E = CDlgEditQueue;
using A = CDlgConfigQueueAction;

class QueuePage : public QueueFixture {};

TEST_F(QueuePage, ShowsTheQueuesAsStored) {
  struct Case {
    bool anyUserEnabled;
    std::vector<std::wstring> rows;
  };
  const Case cases[] = {
      {true,
       {L"Isolate|Disabled|All Users|", L"Spam|Delete after elapsed time(s)|ann, bob|",
        L"Held|Move at specific time(s)|No Users|", L"Audit|Disabled|All Users|Audit"}},
      {false,
       {L"Isolate|Disabled|All Users|", L"Spam|Delete after elapsed time(s)|All Users|",
        L"Held|Move at specific time(s)|All Users|", L"Audit|Disabled|All Users|Audit"}},
  };
  for (const Case& c : cases) {
    settingstest::StoredSettings store(SendServiceConfig(), Seed(c.anyUserEnabled));
    P page;
    page.SetData(L"/opt/amgate/", &store.Rules(), nullptr);
    pagetest::PageHost host(page, P::IDD, L"Queue Management");
    EXPECT_EQ(Rows(host.Page(), P::kList), c.rows);
    EXPECT_EQ(ListOf(host.Page(), P::kList)->GetColumnText(1), CString(L"Auto-Management Status"));
    EXPECT_TRUE(uitest::Enabled(host.Page(), P::kAdd));
    EXPECT_FALSE(uitest::Enabled(host.Page(), P::kEdit));
    EXPECT_FALSE(uitest::Enabled(host.Page(), P::kDelete));
    SelectRows(host.Page(), P::kList, {1, 2});
    EXPECT_FALSE(uitest::Enabled(host.Page(), P::kEdit));
    EXPECT_TRUE(uitest::Enabled(host.Page(), P::kDelete));
    if (c.anyUserEnabled) host.Screenshot("queue-page");
  }
}

TEST_F(QueuePage, AddEditAndDeleteReachTheStore) {
  settingstest::StoredSettings store(SendServiceConfig(), Seed());
  const std::string fresh = base_ + "/Fresh";
  P page;
  page.SetData(L"/opt/amgate/", &store.Rules(), nullptr);
  {
    pagetest::PageHost host(page, P::IDD, L"Queue Management");
    CWnd* p = host.Page();
    // Add "Quarantine": a new folder, moved to Held after a day, logged.
    uitest::OnNextModal([&](CWnd* e) {
      EXPECT_EQ(uitest::Check(e, E::kAllUsers), 1);
      EXPECT_FALSE(uitest::Enabled(e, E::kAdmins));
      uitest::SetText(e, E::kName, L"Quarantine");
      uitest::OnNextModal([&](CWnd* n) {
        uitest::SetText(n, CNewFolderDlg::kFolder, C(fresh));
        uitest::Click(n, IDOK);
      });
      uitest::Click(e, E::kNewFolder);
      EXPECT_EQ(uitest::Text(e, E::kFolder), C(fresh + "/"));
      uitest::Click(e, E::kManagement);
      uitest::Select(e, E::kAction, 4);  // Release, Delete, Move To Isolate, Spam, Held
      uitest::OnNextModal([&](CWnd* a) {
        EXPECT_TRUE(uitest::Visible(a, A::kLog));
        uitest::Click(a, A::kDelay);
        uitest::Click(a, A::kLog);
        uitest::Click(a, A::kNotify);
        auto* duration = static_cast<CCustomDateTimeCtrl*>(uitest::Control(a, A::kDuration));
        duration->SetDays(1);
        uitest::Click(a, IDOK);
      });
      uitest::Click(e, E::kConfigure);
      uitest::Screenshot(e, "queue-editor-add");
      uitest::Click(e, IDOK);
    });
    uitest::Click(p, P::kAdd);
    EXPECT_EQ(Rows(p, P::kList).back(), L"Quarantine|Move after elapsed time(s)|All Users|");
    EXPECT_EQ(uitest::Selection(p, P::kList), 4);

    // Edit Spam: only ann, alerts off, management off.
    SelectRows(p, P::kList, {1});
    uitest::OnNextModal([&](CWnd* e) {
      EXPECT_NE(uitest::Control(e, E::kName)->GetStyle() & ES_READONLY, 0u);
      EXPECT_EQ(uitest::Text(e, E::kAlertCount), CString(L"500"));
      EXPECT_EQ(uitest::Check(e, E::kSelectedUsers), 1);
      auto* tree = static_cast<CQueuesCtrl*>(uitest::Control(e, E::kAdmins));
      HTREEITEM bob = tree->GetNextSiblingItem(tree->GetRootItem());
      ASSERT_EQ(tree->GetItemText(bob), CString(L"bob"));
      EXPECT_EQ(tree->GetCheckState(bob), CQueuesCtrl::kChecked);
      tree->SetCheckState(bob, CQueuesCtrl::kUnchecked);
      uitest::Click(e, E::kAlerts);
      uitest::Click(e, E::kManagement);
      uitest::Click(e, IDOK);
    });
    uitest::Click(p, P::kEdit);
    // Delete Held, where Quarantine moves its mail: confirmed, and Quarantine moves to Isolate instead.
    SelectRows(p, P::kList, {1});
    ASSERT_EQ(ListOf(p, P::kList)->GetItemText(1, 0), CString(L"Held"));
    uitest::AnswerBox(L"Are you sure you want to delete the Held queue?", IDYES);
    uitest::Click(p, P::kDelete);
    EXPECT_EQ(Rows(p, P::kList),
              (std::vector<std::wstring>{L"Isolate|Disabled|All Users|", L"Audit|Disabled|All Users|Audit",
                                         L"Quarantine|Move after elapsed time(s)|All Users|",
                                         L"Spam|Disabled|ann|"}));
    EXPECT_EQ(host.QueryLeave(), 0);
    EXPECT_EQ(host.Apply(), 1);
  }
  ExpectGolden(ListsText(store.SaveAndReload()), "queuepage_edits.txt");
}

TEST_F(QueuePage, CancelSavesNothing) {
  settingstest::StoredSettings store(SendServiceConfig(), Seed());
  P page;
  page.SetData(L"/opt/amgate/", &store.Rules(), nullptr);
  {
    pagetest::PageHost host(page, P::IDD, L"Queue Management");
    SelectRows(host.Page(), P::kList, {2});
    uitest::AnswerBox(L"Delete the selected queue(s)?", IDYES);
    uitest::Click(host.Page(), P::kDelete);
    EXPECT_EQ(Rows(host.Page(), P::kList).size(), 3u);
  }
  EXPECT_EQ(store.SaveAndReload(), store.Before());
}

TEST_F(QueuePage, DeletionChecks) {
  // Spam: a rule files into it (the single setting). Held: a rule's entry files into it in the second case
  // (the other cases' entry names it with n = 0, no use); messages (reported, or lying in its folder when
  // none are reported). Audit: the audit queue. Isolate: the target of Held's automation.
  auto ruleUse = [this](const std::vector<std::wstring>& entries) {
    return [this, entries](DataManager& m) {
      Seed()(m);
      m.UpdateData(CRulesServiceParams::kNode, L"RuleQueue", L"spam;1");
      CStringList list;
      for (const std::wstring& entry : entries) list.AddTail(entry.c_str());
      m.UpdateData(CRulesServiceParams::kNode, L"RuleQueues", list);
    };
  };
  const std::vector<std::wstring> heldUnused = {L"r1;HELD;0", L"r2;Spam;2"};
  struct Case {
    std::vector<int> rows;
    int reported;       // Held's count as the service reported it; -1 none
    int filesInHeld;    // message files handed into Held's folder
    std::vector<std::wstring> ruleEntries;
    std::wstring box;
    int answer;
    size_t rowsAfter;
  };
  const Case cases[] = {
      {{0, 1}, -1, 0, heldUnused, L"The Spam queue cannot be deleted because it is being used by a rule.", IDOK, 4},
      {{2}, -1, 0, {L"r1;held;2"}, L"The Held queue cannot be deleted because it is being used by a rule.", IDOK, 4},
      {{2}, 3, 0, heldUnused, L"The Held queue cannot be deleted because it contains 3 messages.", IDOK, 4},
      {{2}, -1, 2, heldUnused, L"The Held queue cannot be deleted because it contains 2 messages.", IDOK, 4},
      {{3}, -1, 0, heldUnused,
       L"The queue Audit cannot be deleted because it is currently configured for use by Ostrel.", IDOK, 4},
      {{0}, -1, 0, heldUnused,
       L"The Isolate queue is being used as the destination queue by Auto Queue Management tasks. If this queue is "
       L"deleted, the dependent Auto Queue Management tasks will move the emails to the Isolate queue. \n\nAre you "
       L"sure you want to delete the Isolate queue?",
       IDNO, 4},
      {{2}, 0, 0, heldUnused, L"Delete the selected queue(s)?", IDNO, 4},
      {{2}, 0, 0, heldUnused, L"Delete the selected queue(s)?", IDYES, 3},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(amwin::ToUtf8(c.box));
    uitest::ClearBoxes();
    std::filesystem::remove_all(folders_["Held"]);
    std::filesystem::create_directories(folders_["Held"]);
    amQueueEntryManager manager;
    manager.SetQueues(Folder("Held").c_str(), L"", L"");
    for (int i = 0; i < c.filesInHeld; ++i) {
      const std::string source = base_ + "/in" + std::to_string(i) + ".tmp";
      std::ofstream(source) << "Subject: held\r\n\r\nbody\r\n";
      std::wstring name, path;
      ASSERT_TRUE(manager.amMoveFile(amwin::FromUtf8(source).c_str(), 0, name, path));
    }
    settingstest::StoredSettings store(SendServiceConfig(), ruleUse(c.ruleEntries));
    if (c.reported >= 0) store.Rules().SetQueueCount(L"Held", c.reported);
    P page;
    page.SetData(L"/opt/amgate/", &store.Rules(), nullptr);
    pagetest::PageHost host(page, P::IDD, L"Queue Management");
    SelectRows(host.Page(), P::kList, c.rows);
    uitest::AnswerBox(c.box, c.answer);
    uitest::Click(host.Page(), P::kDelete);
    ASSERT_EQ(uitest::Boxes().size(), 1u);
    EXPECT_EQ(uitest::Boxes()[0].text, c.box);
    EXPECT_EQ(Rows(host.Page(), P::kList).size(), c.rowsAfter);
  }
}

TEST_F(QueuePage, TwoDestinationsAreConfirmedOnceAndTheirMovesGoToIsolate) {
  // Spam moves to Held as well: deleting Held and Isolate asks once, naming both.
  auto seed = [this](DataManager& m) {
    Seed()(m);
    CStringList management;
    m.UpdateData(CRulesServiceParams::kNode, L"QueueManagement",
                 Entries(management, {{L"Spam", L"3", L"0", L"Held"}, {L"Held", L"3", L"1", L"Isolate"}}));
  };
  settingstest::StoredSettings store(SendServiceConfig(), seed);
  P page;
  page.SetData(L"/opt/amgate/", &store.Rules(), nullptr);
  {
    pagetest::PageHost host(page, P::IDD, L"Queue Management");
    const std::wstring both =
        L"Some of the selected queues (Isolate, Held) are being used as destination queues by Auto Queue Management "
        L"tasks. If these queues are deleted, the dependent Auto Queue Management tasks will move the emails to the "
        L"Isolate queue. \n\nAre you sure you want to delete the selected queues?";
    SelectRows(host.Page(), P::kList, {0, 2});
    uitest::AnswerBox(both, IDYES);
    uitest::Click(host.Page(), P::kDelete);
    ASSERT_EQ(uitest::Boxes().size(), 1u);
    EXPECT_EQ(uitest::Boxes()[0].text, both);
    EXPECT_EQ(host.Apply(), 1);
  }
  const std::string lists = ListsText(store.SaveAndReload());
  EXPECT_NE(lists.find("QueueManagement=\n"), std::string::npos) << lists;  // nothing moves into a deleted queue
}

TEST_F(QueuePage, EditsOfTheSharedQueueDataShowWhenThePageShowsAgain) {
  settingstest::StoredSettings store(SendServiceConfig(), Seed());
  P page;
  page.SetData(L"/opt/amgate/", &store.Rules(), nullptr);
  pagetest::PageHost host(page, P::IDD, L"Queue Management");
  std::shared_ptr<CKyrQueuesData> shared = store.Rules().ShareQueuesData();  // what the accounts page holds
  ASSERT_TRUE(shared->DeleteAdmin(L"ann"));
  page.ShowWindow(SW_HIDE);
  page.ShowWindow(SW_SHOW);
  EXPECT_EQ(Rows(host.Page(), P::kList)[1], L"Spam|Delete after elapsed time(s)|bob|");
}

}  // namespace AM_UNITY_ID
}  // namespace
