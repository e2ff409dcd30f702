// The queue editor's automation and folders under Xvfb: the management and profile entries each choice
// writes, the folder checks of Browse (61535 for a remote console), the action dialog's refusals and times,
// and the time dialog on a 24-hour and a 12-hour clock.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cstdlib>
#include <locale.h>

#include "monitor/core/CFolderPickerDlg.h"
#include "monitor/queues/CDlgConfigQueueAction.h"
#include "monitor/queues/CDlgEditQueue.h"
#include "monitor/queues/CDlgEditTime.h"
#include "monitor/queues/tests/QueuePageFixture.h"
#include "platform/ui/CDateTimeCtrl.h"

namespace {

using namespace queuetest;
using E = CDlgEditQueue;
using A = CDlgConfigQueueAction;

// A suite name of this file's own: the module's test files share one program.
class QueueActions : public QueueEditor {};

// Each case drives the editor through the action dialog and compares the two entries it stores.
// The administrators are set to bob alone.
TEST_F(QueueActions, EachChoiceWritesItsEntries) {
  struct Case {
    int action;  // combo row: 0 Release, 1 Delete, 2.. Move To Isolate, Spam, Held
    bool log;
    bool delay;  // else two set times
    bool notify;
    const wchar_t* management;
    const wchar_t* profile;
  };
  // Row 4 is Held, so moves write "3;Held;1". A delay of 2 days and 3:15 writes "1;2;3;15". Two
  // set times write "2;2" and then the times, earliest first. Notify decides the last field.
  const Case cases[] = {
      {4, false, true, false, L"3;Held;1", L"1;2;3;15;0"},  // "Move To" always writes 1
      {4, true, false, true, L"3;Held;1", L"2;2;06:00;18:30;1"},
      {0, false, true, true, L"1;0", L"1;2;3;15;1"},
      {1, false, false, false, L"2;0", L"2;2;06:00;18:30;0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(amwin::ToUtf8(c.management));
    E editor;
    Prepare(editor);
    uitest::RunModal(editor, [&](CWnd* e) {
      uitest::SetText(e, E::kName, L"New");
      uitest::SetText(e, E::kFolder, C(folders_["Spam"]));
      uitest::Click(e, E::kSelectedUsers);
      auto* tree = static_cast<CQueuesCtrl*>(uitest::Control(e, E::kAdmins));
      // The first root item is ann and its sibling bob. Checking bob after choosing selected users
      // leaves him as the only administrator, as the final checks expect.
      tree->SetCheckState(tree->GetNextSiblingItem(tree->GetRootItem()), CQueuesCtrl::kChecked);  // bob
      uitest::Click(e, E::kManagement);
      uitest::Select(e, E::kAction, c.action);
      Configure(e, [&](CWnd* a) {
        // The log box is visible only for the move rows, 2 and up.
        EXPECT_EQ(uitest::Visible(a, A::kLog), c.action >= 2);
        if (c.log) uitest::Click(a, A::kLog);
        if (c.notify) uitest::Click(a, A::kNotify);
        if (c.delay) {
          uitest::Click(a, A::kDelay);
          auto* duration = static_cast<CCustomDateTimeCtrl*>(uitest::Control(a, A::kDuration));
          duration->SetDays(2);
          SYSTEMTIME time{1899, 12, 6, 30, 3, 15, 0, 0};
          duration->SetTime(&time);
        } else {
          uitest::Click(a, A::kTimes);
          for (int minutes : {18 * 60 + 30, 6 * 60}) {
            // Registered before the click, because the time dialog opens modally inside it; 18:30
            // is added before 06:00.
            uitest::OnNextModal([minutes](CWnd* t) {
              auto* picker = static_cast<CDateTimeCtrl*>(uitest::Control(t, CDlgEditTime::kTime));
              SYSTEMTIME time{1899, 12, 6, 30, static_cast<WORD>(minutes / 60), static_cast<WORD>(minutes % 60), 0, 0};
              picker->SetTime(&time);
              uitest::Click(t, IDOK);
            });
            uitest::Click(a, A::kAddTime);
          }
        }
        uitest::Click(a, IDOK);
      });
      uitest::Click(e, IDOK);
    });
    EXPECT_EQ(editor.m_strManagement, CString(c.management));
    EXPECT_EQ(editor.m_strProfile, CString(c.profile));
    ASSERT_EQ(editor.m_lstQueueAdmins.GetCount(), 1);
    EXPECT_EQ(editor.m_lstQueueAdmins.GetHead(), CString(L"bob"));
  }
}

// The checks of a browsed folder, in their order: a folder at all (1379), a remote console's network mount
// (61535) before the medium (61520), write access (61512).
TEST_F(QueueActions, BrowsedFoldersAreChecked) {
  // A tmpfs mount is an invalid medium for a local console. A read-only bind of an existing folder
  // lacks write access. A missing path fails the first check for either console.
  const std::string memory = MakeFolder("memory");
  ASSERT_TRUE(Mount("tmpfs", memory, "tmpfs", 0, "size=1m"));
  const std::string source = MakeFolder("source");
  const std::string readOnly = MakeFolder("readonly");
  ASSERT_TRUE(Mount(source.c_str(), readOnly, nullptr, MS_BIND));
  ASSERT_TRUE(Mount(nullptr, readOnly, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY));
  const std::string missing = base_ + "/missing";
  const std::wstring notAFolder = L"Folder name must be a full path, starting with /.\ne.g. /opt/amgate/queue/Isolate";
  const std::wstring invalidDrive =
      L"You have selected a folder on an invalid disk drive. The folder must not reside on the A drive, CD-ROM "
      L"drive, RAM disk, or a removable disk drive. Please select another folder on a valid disk drive.";
  const std::wstring notOnNetwork =
      L"If creating a new Queue using the Admin Client, the corresponding Queue folder must be either created "
      L"under or selected from an existing network drive folder.";
  struct Case {
    BOOL localServer;
    std::string chosen;
    std::wstring box;
  };
  // Held's folder is refused for a remote console because it is not on a network mount, and
  // accepted by a local one.
  const Case cases[] = {
      {TRUE, missing, notAFolder},
      {FALSE, missing, notAFolder},
      {TRUE, memory, invalidDrive},
      {FALSE, memory, notOnNetwork},
      {FALSE, folders_["Held"], notOnNetwork},
      {TRUE, readOnly,
       L"You do not have write permission for the selected folder: " + amwin::FromUtf8(readOnly) +
           L"\r\nPlease select another folder with write permission."},
      {TRUE, folders_["Held"], L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    uitest::ClearBoxes();
    E editor;
    Prepare(editor);
    editor.m_bLocalServer = c.localServer;
    editor.m_strDefaultFolder = C(base_ + "/");
    // Each refusal shows exactly one box, whose answer is registered in advance. The picker then
    // reopens and is cancelled, so the folder field stays empty.
    if (!c.box.empty()) uitest::AnswerBox(c.box, IDOK);
    uitest::RunModal(editor, [&](CWnd* e) {
      uitest::OnNextModal([&](CWnd* picker) {
        uitest::SetText(picker, CFolderPickerDlg::kPath, C(c.chosen));
        uitest::Click(picker, IDOK);
        if (!c.box.empty()) {  // refused: the browser opens again
          uitest::OnNextModal([](CWnd* again) { uitest::Click(again, IDCANCEL); });
        }
      });
      uitest::Click(e, E::kBrowse);
      EXPECT_EQ(uitest::Text(e, E::kFolder), c.box.empty() ? C(c.chosen) : CString());
      uitest::Click(e, IDCANCEL);
    });
    ASSERT_EQ(uitest::Boxes().size(), c.box.empty() ? 0u : 1u);
    if (!c.box.empty()) {
      EXPECT_EQ(uitest::Boxes()[0].text, c.box);
    }
  }
}

TEST_F(QueueActions, ActionDialogRefusalsAndTimes) {
  CDlgConfigQueueAction dialog;
  // With action 1, OK without a profile type draws the first box. Set times with no time draws the
  // second. A second 07:05 is refused, leaving one row. The removal question is answered No, so
  // the row stays.
  dialog.m_nAction = 1;
  uitest::ClearBoxes();
  uitest::AnswerBox(L"Please select an action profile.", IDOK);
  uitest::AnswerBox(L"Please enter time(s) for the action.", IDOK);
  uitest::AnswerBox(L"This time is already set please choose another.", IDOK);
  uitest::AnswerBox(L"Are you sure you want to remove this time?", IDNO);
  const INT_PTR result = uitest::RunModal(dialog, [&](CWnd* a) {
    uitest::Click(a, IDOK);  // no type
    uitest::Click(a, A::kTimes);
    // Edit stays disabled while the time list is empty.
    EXPECT_FALSE(uitest::Enabled(a, A::kEditTime));
    uitest::Click(a, IDOK);  // no time
    for (int i = 0; i < 2; ++i) {  // the same time twice
      uitest::OnNextModal([](CWnd* t) {
        auto* picker = static_cast<CDateTimeCtrl*>(uitest::Control(t, CDlgEditTime::kTime));
        SYSTEMTIME time{1899, 12, 6, 30, 7, 5, 0, 0};
        picker->SetTime(&time);
        uitest::Click(t, IDOK);
      });
      uitest::Click(a, A::kAddTime);
    }
    EXPECT_EQ(Rows(a, A::kTimeList), std::vector<std::wstring>{L"07:05"});
    SelectRows(a, A::kTimeList, {0});
    EXPECT_TRUE(uitest::Enabled(a, A::kRemoveTime));
    uitest::Click(a, A::kRemoveTime);  // answered No
    EXPECT_EQ(Rows(a, A::kTimeList).size(), 1u);
    uitest::Click(a, IDOK);
  });
  EXPECT_EQ(result, IDOK);
  // The fourth box is the removal question. The stored profile "2;1;07:05;0" holds set times, one
  // time, 07:05 and notify off.
  ASSERT_EQ(uitest::Boxes().size(), 4u);
  EXPECT_EQ(uitest::Boxes()[0].text, L"Please select an action profile.");
  EXPECT_EQ(uitest::Boxes()[1].text, L"Please enter time(s) for the action.");
  EXPECT_EQ(uitest::Boxes()[2].text, L"This time is already set please choose another.");
  EXPECT_EQ(dialog.m_strProfile, CString(L"2;1;07:05;0"));
}

TEST(QueueTimes, TheClockFollowsTheLocalesTimeFormat) {
  struct Case {
    const char* format;
    bool twentyFour;
  };
  // %H, %T and %R count as 24-hour; %I, %r and %l as 12-hour.
  const Case cases[] = {{"%H:%M:%S", true}, {"%T", true}, {"%R", true}, {"%I:%M:%S %p", false}, {"%r", false},
                        {"%l:%M %p", false}};
  for (const Case& c : cases) EXPECT_EQ(CDlgEditTime::Is24HourFormat(c.format), c.twentyFour) << c.format;
}

// The time dialog under the test's C.UTF-8 locale (24-hour) and under en_US (12-hour).
TEST_F(QueueActions, TheTimeDialogUsesTheLocalesClock) {
  // Only the time category comes from en_US. uselocale switches it for this thread alone, and each
  // case restores the previous locale so later tests keep their clock.
  locale_t twelve = newlocale(LC_TIME_MASK, "en_US.UTF-8", nullptr);
  ASSERT_NE(twelve, nullptr) << "the locale en_US.UTF-8 (scripts/install-deps.sh makes it)";
  struct Case {
    locale_t locale;
    const wchar_t* shown;
    const wchar_t* listed;
  };
  // LC_GLOBAL_LOCALE puts the thread back on the process locale, a 24-hour one here.
  const Case cases[] = {{LC_GLOBAL_LOCALE, L"18:30", L"18:30"}, {twelve, L"06:30 PM", L"06:30 PM"}};
  for (const Case& c : cases) {
    const locale_t before = uselocale(c.locale);
    CDlgEditTime dialog;
    dialog.m_nHour = 18;
    dialog.m_nMinute = 30;
    uitest::RunModal(dialog, [&](CWnd* t) {
      EXPECT_EQ(amui::DateTimeDisplay(uitest::Find(t, CDlgEditTime::kTime)), c.shown);
      uitest::Screenshot(t, c.locale == twelve ? "time-dialog-12h" : "time-dialog-24h");
      uitest::Click(t, IDOK);
    });
    // The hour and minute come back unchanged on either clock; only the shown text and
    // DisplayTime's listed form follow the locale.
    EXPECT_EQ(dialog.m_nHour, 18);
    EXPECT_EQ(dialog.m_nMinute, 30);
    EXPECT_EQ(CDlgConfigQueueAction::DisplayTime(L"18:30"), CString(c.listed));
    uselocale(before);
  }
  // Freed only after no thread uses it any more.
  freelocale(twelve);
}

}  // namespace
