// The receive service's general page under Xvfb: loaded from the embedded store with its log objects,
// edited, applied, the store reloaded and compared; the folder check on real folders (memory file system,
// read-only bind mount, missing, over-long through Browse, "/" appended); folders not editable; the
// connection-log question; Cancel.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include "Common/Gui/GuiResources.h"
#include "family/kyr/amSubFolderUtils.h"
#include "family/kyr/tests/FolderFixture.h"
#include "monitor/connections/tests/PageFixture.h"
#include "monitor/core/CFolderPickerDlg.h"
#include "monitor/receive/CRecvGeneralDlg.h"
#include "platform/ui/AfxWin.h"
#include "platform/win/Utf8.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using enum CRecvGeneralDlg::Control;

// Log objects 0 to 4; the page switches 0 (connection log), 2 (system log) and 4 (console).
const std::map<std::wstring, int> kLogsOn = {{L"ReceiveLogObject1", 1}, {L"ReceiveLogObject2", 1},
                                             {L"ReceiveLogObject3", 1}, {L"ReceiveLogObject4", 1},
                                             {L"ReceiveLogObject5", 1}};
// Text of the yes/no question the page raises when the connection log is switched off; the first
// test answers it Yes and the last test answers it No.
const wchar_t* const kQuestion = L"Disabling the statistics logging will affect Message Admin and Reports";

// Converts a UTF-8 path from the fixture into the CString form the dialog controls hold, so field
// texts can be compared with folders made on disk.
CString C(const std::string& path) { return CString(amwin::FromUtf8(path).c_str()); }

// Each test gets a fresh "received" folder from the FolderPages fixture; received_ keeps it with a
// trailing "/", the form the page itself stores (the first test shows the page appending one).
class GeneralPage : public pagetest::FolderPages {
 protected:
  void SetUp() override {
    pagetest::FolderPages::SetUp();
    received_ = MakeFolder("received") + "/";
  }
  // Baseline configuration: the received path plus an enabled threshold alert at 1000. Every test
  // seeds its store from this and compares the reloaded store with it, or with an edited copy of
  // it.
  ReceiveServiceConfig Initial() const {
    ReceiveServiceConfig config;
    config.setRecievedPath(amwin::FromUtf8(received_));
    config.setThresholdAlertParams(ThresholdAlertParams(true, 1000));
    return config;
  }
  std::string received_;
};

TEST_F(GeneralPage, EditedValuesReachTheStore) {
  const std::string other = MakeFolder("other");
  // The store starts from Initial() with all five log objects enabled, so every log check on the
  // page starts set.
  pagetest::StoredConfig store(Initial(), 1, kLogsOn);
  CRecvGeneralDlg page;
  // The second argument lets the folder be edited; the test that passes 0 sees the folder edit and
  // Browse disabled.
  page.SetData(&store.Params(), 1);
  {
    // The host lives only inside this block, so the box and store checks after it run once the
    // page has closed.
    pagetest::PageHost host(page, CRecvGeneralDlg::IDD, L"Receive Service");
    CWnd* p = host.Page();
    EXPECT_EQ(uitest::Text(p, kFolder), C(received_));
    EXPECT_EQ(uitest::Text(p, kLevel), CString(L"1000"));
    for (int id : {kConsoleLog, kSystemLog, kConnectionLog, kAlert}) EXPECT_EQ(uitest::Check(p, id), 1) << id;
    EXPECT_FALSE(uitest::Visible(p, 909));
    // Hovers the pointer over the folder edit and waits for its tooltip to appear.
    uitest::PointerTo(uitest::Find(p, kFolder), 8, 6);
    EXPECT_TRUE(uitest::WaitFor([] {
      return uitest::ToolTip() == L"Receive message folder is where all the incoming messages are stored.";
    }));
    uitest::PointerAway();
    // The level's arrows step by 1000.
    CWnd* spin = uitest::Control(p, kSpin);
    // A press and release near the top of the spin raises the level from 1000 to 2000, which shows
    // the step is 1000.
    spin->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 2));
    spin->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(4, 2));
    EXPECT_EQ(uitest::Text(p, kLevel), CString(L"2000"));
    uitest::SetText(p, kFolder, C(other));  // no trailing "/": one is added
    uitest::SetText(p, kLevel, L"250");
    // Unchecking the alert disables both the level and its unit, yet the level typed above is
    // still stored as 250.
    uitest::Click(p, kAlert);
    EXPECT_FALSE(uitest::Enabled(p, kLevel));
    EXPECT_FALSE(uitest::Enabled(p, kUnit));
    uitest::Click(p, kConsoleLog);
    // The reply is registered before the click that raises the box; clicking the console log
    // raises no box, which is why only one box is counted afterwards.
    uitest::AnswerBox(kQuestion, IDYES);
    uitest::Click(p, kConnectionLog);
    EXPECT_EQ(uitest::Check(p, kConnectionLog), 0);
    host.Screenshot("receive-general-page");
    // 0 from QueryLeave means the page can be left; the refusal test expects a nonzero value.
    EXPECT_EQ(host.QueryLeave(), 0);
    EXPECT_EQ(host.Apply(), 1);
    // After a successful apply the field shows the folder with the "/" the page appended.
    EXPECT_EQ(uitest::Text(p, kFolder), C(other + "/"));
  }
  ASSERT_EQ(uitest::Boxes().size(), 1u);
  EXPECT_EQ(uitest::Boxes()[0].type & MB_YESNO, static_cast<UINT>(MB_YESNO));
  ReceiveServiceConfig expected = Initial();
  expected.setRecievedPath(amwin::FromUtf8(other + "/"));
  expected.setThresholdAlertParams(ThresholdAlertParams(false, 250));
  EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(expected));
  // Objects 0 (connection log) and 4 (console) are now off. Objects 1 and 3 have no check on the
  // page and stay on, and the system log (2) was not touched.
  EXPECT_EQ(store.ReloadedLogEnables(), (std::map<UINT, int>{{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 0}}));
}

TEST_F(GeneralPage, EachRefusalShowsItsMessageFocusesItsFieldAndSavesNothing) {
  const std::string ram = MakeFolder("ram");
  // A 1 MB tmpfs counts as a RAM disk, the first case's invalid-drive refusal.
  ASSERT_TRUE(Mount("amtest", ram, "tmpfs", 0, "size=1m"));
  const std::string source = MakeFolder("source");
  const std::string readOnly = MakeFolder("readonly");
  // A bind mount cannot be made read-only in one step on Linux; the remount with MS_RDONLY that
  // follows gives a folder the page can see but not write to.
  ASSERT_TRUE(Mount(source.c_str(), readOnly, nullptr, MS_BIND));
  ASSERT_TRUE(Mount(nullptr, readOnly, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY));
  const CString invalidDrive =
      L"You have selected a folder on an invalid disk drive. The folder must not reside on the A drive, CD-ROM "
      L"drive, RAM disk, or a removable disk drive. Please select another folder on a valid disk drive.";
  struct Case {
    CString folder;
    const wchar_t* level;
    CString message;
    int focus;
  };
  const Case cases[] = {
      {C(ram), L"1000", invalidDrive, kFolder},
      {C(readOnly), L"1000",
       L"You do not have write permission for the selected folder: " + C(readOnly + "/") +
           L"\r\nPlease select another folder with write permission.",
       kFolder},
      {C(base_ + "/missing"), L"1000", L"Invalid path. Please enter a valid path.", kFolder},
      {L"queues/received", L"1000", L"Invalid path. Please enter a valid path.", kFolder},
      {C(received_), L"0", L"Please enter an integer between 1 and 100000.", kLevel},
      {C(received_), L"100001", L"Please enter an integer between 1 and 100000.", kLevel},
      {CString(L'/', 257), L"1000", L"Please enter no more than 256 characters.", kFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.message).GetString());
    // Each case gets a new store and page, so no case sees another case's edits.
    pagetest::StoredConfig store(Initial(), 1, kLogsOn);
    CRecvGeneralDlg page;
    page.SetData(&store.Params(), 1);
    {
      pagetest::PageHost host(page, CRecvGeneralDlg::IDD, L"Receive Service");
      CWnd* p = host.Page();
      // Also changes a log setting, so the checks after the block show that log changes are not
      // saved either.
      uitest::Click(p, kSystemLog);
      uitest::SetText(p, kFolder, c.folder);
      uitest::SetText(p, kLevel, c.level);
      uitest::ClearBoxes();
      // Two answers are queued because each refusal appears twice: once from Apply and once from
      // QueryLeave.
      uitest::AnswerBox(c.message.GetString(), IDOK);
      uitest::AnswerBox(c.message.GetString(), IDOK);
      EXPECT_EQ(host.Apply(), 0);
      EXPECT_TRUE(uitest::Focused(p, c.focus));
      EXPECT_NE(host.QueryLeave(), 0);
      // Only the first case is photographed.
      if (&c == cases) host.Screenshot("receive-general-refusal");
    }
    ASSERT_EQ(uitest::Boxes().size(), 2u);
    EXPECT_EQ(uitest::Boxes()[0].text, c.message.GetString());
    EXPECT_EQ(uitest::Boxes()[0].type & MB_ICONEXCLAMATION, static_cast<UINT>(MB_ICONEXCLAMATION));
    // A refused apply sets neither change flag, and the reloaded store equals Initial().
    EXPECT_EQ(store.Params().GetConfigChanged(), 0);
    EXPECT_EQ(store.Params().GetLogChanged(), 0);
    EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(Initial()));
  }
}

TEST_F(GeneralPage, BrowseReopensUntilAFolderPassesTheCheck) {
  // The picker is given a folder one character shorter than the limit; the page appends "/" to it,
  // so the path it checks is limit + 1 long, the first number in the message.
  const int limit = amSubFolderUtils::CalcFolderPathMaxLen();
  const std::string tooLong = kyrtest::MakeFolderOfLength(MakeFolder("toolong"), static_cast<size_t>(limit) + 1);
  ASSERT_FALSE(tooLong.empty());
  const std::string chosen = MakeFolder("chosen");
  pagetest::StoredConfig store(Initial(), 1, kLogsOn);
  CRecvGeneralDlg page;
  page.SetData(&store.Params(), 1);
  CString message;
  // For example, with a limit of 200 the text reads "(201)" and "less than 200".
  message.Format(L"Queue path is too long (%d). Please enter a valid Queue path (less than %d characters).",
                 limit + 1, limit);
  {
    pagetest::PageHost host(page, CRecvGeneralDlg::IDD, L"Receive Service");
    CWnd* p = host.Page();
    uitest::AnswerBox(message.GetString(), IDOK);
    // The two handlers serve the pickers in order: the first picker's folder is refused, and the
    // page reopens the picker, which the second handler answers with a folder that passes.
    uitest::OnNextModal([&](CWnd* d) {
      EXPECT_EQ(uitest::Text(d, CFolderPickerDlg::kPath), C(received_)) << "opens on the field's folder";
      uitest::SetText(d, CFolderPickerDlg::kPath, C(tooLong.substr(0, tooLong.size() - 1)));
      uitest::Click(d, IDOK);
    });
    uitest::OnNextModal([&](CWnd* d) {
      uitest::SetText(d, CFolderPickerDlg::kPath, C(chosen));
      uitest::Click(d, IDOK);
    });
    // This single click runs both pickers before it returns.
    uitest::Click(p, kBrowse);
    EXPECT_EQ(uitest::Text(p, kFolder), C(chosen + "/"));
    uitest::OnNextModal([](CWnd* d) { uitest::Click(d, IDCANCEL); });
    uitest::Click(p, kBrowse);
    EXPECT_EQ(uitest::Text(p, kFolder), C(chosen + "/")) << "Cancel leaves the field";
    EXPECT_EQ(host.Apply(), 1);
  }
  // The only box is the length refusal from the first picker's choice.
  ASSERT_EQ(uitest::Boxes().size(), 1u);
  EXPECT_EQ(uitest::Boxes()[0].text, message.GetString());
  ReceiveServiceConfig expected = Initial();
  expected.setRecievedPath(amwin::FromUtf8(chosen + "/"));
  EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(expected));
}

TEST_F(GeneralPage, FoldersNotEditableAreNeitherChangedNorChecked) {
  ReceiveServiceConfig initial = Initial();
  // A folder that does not exist: with folders not editable, Apply must neither check it nor
  // replace it.
  initial.setRecievedPath(L"/nowhere/at/all/");
  pagetest::StoredConfig store(initial, 1, kLogsOn);
  CRecvGeneralDlg page;
  // Passing 0 instead of 1 is what disables the folder edit and Browse.
  page.SetData(&store.Params(), 0);
  {
    pagetest::PageHost host(page, CRecvGeneralDlg::IDD, L"Receive Service");
    CWnd* p = host.Page();
    EXPECT_FALSE(uitest::Enabled(p, kFolder));
    EXPECT_FALSE(uitest::Enabled(p, kBrowse));
    uitest::SetText(p, kLevel, L"77");
    EXPECT_EQ(host.Apply(), 1);
  }
  // No boxes at all: the missing folder was never checked.
  EXPECT_TRUE(uitest::Boxes().empty());
  ReceiveServiceConfig expected = initial;
  expected.setThresholdAlertParams(ThresholdAlertParams(true, 77));
  EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(expected));
}

TEST_F(GeneralPage, DecliningTheQuestionKeepsTheConnectionLogAndCancelSavesNothing) {
  pagetest::StoredConfig store(Initial(), 1, kLogsOn);
  CRecvGeneralDlg page;
  page.SetData(&store.Params(), 1);
  {
    pagetest::PageHost host(page, CRecvGeneralDlg::IDD, L"Receive Service");
    CWnd* p = host.Page();
    // Answering No keeps the connection log checked.
    uitest::AnswerBox(kQuestion, IDNO);
    uitest::Click(p, kConnectionLog);
    EXPECT_EQ(uitest::Check(p, kConnectionLog), 1);
    uitest::Click(p, kSystemLog);
    // The block ends without Apply, so these edits and the log click are discarded.
    uitest::SetText(p, kFolder, L"/tmp");
    // The dialog is cancelled: the page is never asked to apply.
  }
  // The only box is the declined question.
  EXPECT_EQ(uitest::Boxes().size(), 1u);
  EXPECT_EQ(store.Params().GetConfigChanged(), 0);
  EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(Initial()));
  // All five log objects are still on after the reload.
  EXPECT_EQ(store.ReloadedLogEnables(), (std::map<UINT, int>{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}));
}

}  // namespace AM_UNITY_ID
}  // namespace
