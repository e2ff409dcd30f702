// The Exchange receiver page under Xvfb: the event sink's settings and log objects loaded from the
// embedded store, edited, applied, saved and loaded again; the message log following the three
// directions; the database-log question; the folder check (and none when folders are not editable).
#include <gtest/gtest.h>

#include <sys/mount.h>

#include "Common/Gui/GuiResources.h"
#include "family/kyr/tests/FolderFixture.h"
#include "family/ordalogging/CLogInfo.h"
#include "family/propstore/DataManager.h"
#include "monitor/CExch2kSinkParams.h"
#include "monitor/connections/tests/PageFixture.h"
#include "monitor/receive/CReceiveExchangeDlg.h"
#include "platform/ui/AfxWin.h"
#include "platform/win/Utf8.h"

namespace {

using enum CReceiveExchangeDlg::Control;

// Asked when database logging is switched off.
const wchar_t* const kQuestion = L"Disabling the statistics logging will affect Message Admin and Reports";

// Turns a UTF-8 path into the page's wide-string form.
CString C(const std::string& path) { return CString(amwin::FromUtf8(path).c_str()); }

// What the page edits, as the store holds it after a save and a fresh load.
struct SinkState {
  CString folder;
  int internal, inbound, outbound;
  std::vector<int> logs;  // log objects 0-3
  bool operator==(const SinkState&) const = default;
};

// A separate DataManager loads the saved store, so the result reflects what was written and not
// the fixture's in-memory state.
SinkState Reload() {
  DataManager manager(false);
  EXPECT_NE(0, manager.LoadConfigData(pagetest::kStore, L"[Receive]", L"[ConfigDataMap]", 270));
  CExch2kSinkParams params(8);
  params.ReadConfigData(&manager);
  params.ReadLogData(&manager);
  SinkState state{params.GetInDirectory(), params.GetSinkLogInternal(), params.GetSinkLogInbound(),
                  params.GetSinkLogOutbound(), {}};
  // A log object the parameters lack is recorded as -1.
  for (UINT n = 0; n < 4; ++n) state.logs.push_back(params.GetLogInfo(n) ? params.GetLogInfo(n)->GetEnable() : -1);
  return state;
}

class ExchangeReceiver : public pagetest::FolderPages {
 protected:
  void SetUp() override {
    pagetest::FolderPages::SetUp();
    // The seeded folder carries a trailing slash.
    folder_ = MakeFolder("sink") + "/";
    Seed(C(folder_));
  }
  // The sink's node and four log objects in the store; the page's parameters loaded from it.
  void Seed(const CString& folder) {
    DataManager seed(false);
    seed.UpdateData(L"KYRX2KSink", L"InDirectory", folder);
    seed.UpdateData(L"KYRX2KSink", L"SinkLogInternal", 0);
    seed.UpdateData(L"KYRX2KSink", L"SinkLogInbound", 1);
    seed.UpdateData(L"KYRX2KSink", L"SinkLogOutbound", 1);
    // The store objects numbered 1 to 4 are the log objects the parameters index 0 to 3.
    for (int n = 1; n <= 4; ++n) seed.UpdateData(CString(L"EventSinkLogObject") + CString(std::to_wstring(n).c_str()), L"Enable", 1);
    EXPECT_NE(0, seed.SaveConfigData(pagetest::kStore, L"[Receive]"));
    EXPECT_NE(0, manager_.LoadConfigData(pagetest::kStore, L"[Receive]", L"[ConfigDataMap]", 270));
    params_.ReadConfigData(&manager_);
    params_.ReadLogData(&manager_);
  }
  void Save() {
    // The store is written only when the parameters report a change, so refused or unchanged pages
    // leave it as seeded.
    if (params_.GetConfigChanged()) {
      EXPECT_NE(0, params_.WriteConfigData(&manager_));
      EXPECT_NE(0, params_.WriteLogData(&manager_));
      EXPECT_NE(0, manager_.SaveConfigData(pagetest::kStore, L"[Receive]"));
    }
  }
  SinkState Initial() const { return SinkState{C(folder_), 0, 1, 1, {1, 1, 1, 1}}; }

  std::string folder_;
  DataManager manager_{false};
  CExch2kSinkParams params_{8};
};

TEST_F(ExchangeReceiver, EditedValuesReachTheStore) {
  const std::string other = MakeFolder("other");
  CReceiveExchangeDlg page;
  // With 1 the folder and browse controls are enabled; the last test passes 0 and expects them
  // disabled.
  page.SetData(&params_, 1);
  {
    pagetest::PageHost host(page, CReceiveExchangeDlg::IDD, L"Receiver");
    CWnd* p = host.Page();
    EXPECT_EQ(uitest::Text(p, kFolder), C(folder_));
    EXPECT_EQ(uitest::Check(p, kInternal), 0);
    uitest::Click(p, kInbound);
    uitest::Click(p, kOutbound);
    // Internal was already off, so switching inbound and outbound off leaves no direction and
    // turns the message log off.
    EXPECT_EQ(page.m_bMessageLog, FALSE) << "no direction logged: the message log is off";
    uitest::Click(p, kInternal);
    EXPECT_EQ(page.m_bMessageLog, TRUE);
    uitest::Click(p, kInternal);
    uitest::Click(p, kMonitorLog);
    // Yes lets the database log be switched off.
    uitest::AnswerBox(kQuestion, IDYES);
    uitest::Click(p, kDatabaseLog);
    uitest::SetText(p, kFolder, C(other));
    host.Screenshot("exchange-receiver-page");
    EXPECT_EQ(host.Apply(), 1);
  }
  EXPECT_EQ(uitest::Boxes().size(), 1u);
  Save();
  // The folder was typed without a slash, and the store holds it with one added. All three
  // directions are off, and three of the four log objects are off.
  EXPECT_EQ(Reload(), (SinkState{C(other + "/"), 0, 0, 0, {0, 1, 0, 0}}));
}

TEST_F(ExchangeReceiver, FolderRefusalsAndTheDeclinedQuestionSaveNothing) {
  const std::string ram = MakeFolder("ram");
  // The small tmpfs mount is a folder on a drive the page rejects.
  ASSERT_TRUE(Mount("amtest", ram, "tmpfs", 0, "size=1m"));
  struct Case {
    CString folder;
    const wchar_t* message;
  };
  const Case cases[] = {
      {C(base_ + "/missing"), L"Invalid path. Please enter a valid path."},
      {C(ram), L"You have selected a folder on an invalid disk drive."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.message).GetString());
    CReceiveExchangeDlg page;
    page.SetData(&params_, 1);
    {
      pagetest::PageHost host(page, CReceiveExchangeDlg::IDD, L"Receiver");
      CWnd* p = host.Page();
      uitest::ClearBoxes();
      // Answering No keeps the database log checked, so the only later change is the refused
      // folder.
      uitest::AnswerBox(kQuestion, IDNO);
      uitest::Click(p, kDatabaseLog);
      EXPECT_EQ(uitest::Check(p, kDatabaseLog), 1);
      uitest::SetText(p, kFolder, c.folder);
      uitest::AnswerBox(c.message, IDOK);
      EXPECT_EQ(host.Apply(), 0);
      EXPECT_TRUE(uitest::Focused(p, kFolder));
    }
    // The question comes first and the folder refusal second.
    ASSERT_EQ(uitest::Boxes().size(), 2u);
    EXPECT_EQ(uitest::Boxes()[1].text.find(c.message), 0u);
    // The refused apply did not mark the parameters changed, so Save writes nothing.
    EXPECT_EQ(params_.GetConfigChanged(), 0);
    Save();
    EXPECT_EQ(Reload(), Initial());
  }
}

TEST_F(ExchangeReceiver, FoldersNotEditableAreNeverChecked) {
  // The store is reseeded with a folder that does not exist. With folder editing off (0) the page
  // never checks it, so Apply succeeds without a box and the internal log switch still reaches the
  // store.
  Seed(L"/nowhere/at/all/");
  CReceiveExchangeDlg page;
  page.SetData(&params_, 0);
  {
    pagetest::PageHost host(page, CReceiveExchangeDlg::IDD, L"Receiver");
    EXPECT_FALSE(uitest::Enabled(host.Page(), kFolder));
    EXPECT_FALSE(uitest::Enabled(host.Page(), kBrowse));
    uitest::Click(host.Page(), kInternal);
    EXPECT_EQ(host.Apply(), 1);
  }
  EXPECT_TRUE(uitest::Boxes().empty());
  Save();
  EXPECT_EQ(Reload(), (SinkState{L"/nowhere/at/all/", 1, 1, 1, {1, 1, 1, 1}}));
}

}  // namespace
