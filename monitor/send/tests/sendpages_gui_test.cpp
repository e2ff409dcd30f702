// The send service's general, SMTP properties, connections and Exchange send pages under Xvfb: loaded
// from a configuration in the embedded store, edited, applied, the store reloaded and compared; a table of
// every refusal per page (message, focus, nothing saved); folders on real file systems; Cancel.
#include <gtest/gtest.h>

#include <functional>

#include "Common/Gui/GuiResources.h"
#include "family/kyr/tests/FolderFixture.h"
#include "family/ordalogging/CLogInfo.h"
#include "monitor/connections/tests/PageFixture.h"
#include "monitor/send/CSendConnectDlg.h"
#include "monitor/send/CSendExchangeDlg.h"
#include "monitor/send/CSendGeneralDlg.h"
#include "monitor/send/CSendSMTPDlg.h"
#include "monitor/send/tests/SettingsStore.h"
#include "platform/ui/AfxWin.h"
#include "platform/win/Utf8.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using enum CSendGeneralDlg::Control;
using enum CSendSMTPDlg::Control;
using enum CSendConnectDlg::Control;

using settingstest::StoredSettings;

// Turns a UTF-8 path into the CString form that controls hold, so paths can be compared with field
// text.
CString C(const std::string& path) { return CString(amwin::FromUtf8(path).c_str()); }

// Builds the SMTPSender node that a configuration would store, by writing it into an empty
// manager. Expected and reloaded nodes are then compared as key=value text.
settingstest::NodeText SendNode(const SendServiceConfig& config) {
  DataManager manager(false);
  config.writeConfigData(&manager);
  return settingstest::Node(manager, L"SMTPSender");
}

// Used as the store seed: it switches on the send and Exchange log objects, so a switch turned off
// shows up as "0" after the reload.
void SeedLogs(DataManager& m) {
  for (const wchar_t* node : {L"SendLogObject1", L"SendLogObject2", L"SendLogObject3", L"KYRX2KLogObject1",
                              L"KYRX2KLogObject2", L"KYRX2KLogObject3"}) {
    m.UpdateData(node, L"Enable", 1);
  }
}

// The refusal shown for a folder on the tmpfs mount made in GeneralRefusalsSaveNothing.
const wchar_t* const kInvalidDrive =
    L"You have selected a folder on an invalid disk drive. The folder must not reside on the A drive, CD-ROM "
    L"drive, RAM disk, or a removable disk drive. Please select another folder on a valid disk drive.";

class SendPages : public pagetest::FolderPages {
 protected:
  void SetUp() override {
    pagetest::FolderPages::SetUp();
    // The trailing "/" matches how the pages store folders; see the expected path in
    // GeneralEditsReachTheStore.
    processed_ = MakeFolder("processed") + "/";
  }
  // The baseline for every test here. The 1000 alert level appears in the level field, and the
  // outbound maximum of 100 is the limit that the "per domain above outbound" case exceeds.
  SendServiceConfig Initial() const {
    SendServiceConfig config;
    config.setProcessedPath(amwin::FromUtf8(processed_));
    config.setThresholdAlertParams(ThresholdAlertParams(true, 1000));
    config.setMaxOutConnects(100);
    config.setMaxConnectsPerIP(10);
    config.setTimeout(300);
    return config;
  }
  std::string processed_;
};

// --- General page -------------------------------------------------------------------------------------------

TEST_F(SendPages, GeneralEditsReachTheStore) {
  const std::string other = MakeFolder("other");
  StoredSettings store(Initial(), SeedLogs);
  CSendGeneralDlg page;
  page.SetData(&store.Send(), 1);
  {
    pagetest::PageHost host(page, CSendGeneralDlg::IDD, L"Send Service");
    CWnd* p = host.Page();
    EXPECT_EQ(uitest::Text(p, kFolder), C(processed_));
    EXPECT_EQ(uitest::Text(p, kLevel), CString(L"1000"));
    uitest::SetText(p, kFolder, C(other));
    uitest::SetText(p, kLevel, L"250");
    uitest::Click(p, kAlert);
    // Switching the alert off disables the level and its unit. The 250 typed before still reaches
    // the store, with the alert off.
    EXPECT_FALSE(uitest::Enabled(p, kLevel));
    EXPECT_FALSE(uitest::Enabled(p, kUnit));
    uitest::Click(p, kConsoleLog);
    host.Screenshot("send-general-page");
    // 0 means the page may be left.
    EXPECT_EQ(host.QueryLeave(), 0);
    EXPECT_EQ(host.Apply(), 1);
  }
  // Valid edits show no message box at all.
  EXPECT_TRUE(uitest::Boxes().empty());
  SendServiceConfig expected = Initial();
  expected.setProcessedPath(amwin::FromUtf8(other + "/"));
  expected.setThresholdAlertParams(ThresholdAlertParams(false, 250));
  auto after = store.SaveAndReload();
  EXPECT_EQ(after[L"SMTPSender"], SendNode(expected));
  // Clicking the console switch is stored in SendLogObject3, while SendLogObject1 keeps its seeded
  // value.
  EXPECT_EQ(after[L"SendLogObject3"][L"Enable"], "0");
  EXPECT_EQ(after[L"SendLogObject1"][L"Enable"], "1");
}

TEST_F(SendPages, GeneralRefusalsSaveNothing) {
  const std::string ram = MakeFolder("ram");
  // A tmpfs mount stands as a RAM disk, which the page refuses as an invalid drive.
  ASSERT_TRUE(Mount("amtest", ram, "tmpfs", 0, "size=1m"));
  struct Case {
    CString folder;
    const wchar_t* level;
    CString message;
    int focus;
  };
  // Each case breaks one field. The level must stay within 1 to 100000, so both 0 and 100001 are
  // refused.
  const Case cases[] = {
      {C(ram), L"1000", kInvalidDrive, kFolder},
      {C(base_ + "/missing"), L"1000", L"Invalid path. Please enter a valid path.", kFolder},
      {C(processed_), L"0", L"Please enter an integer between 1 and 100000.", kLevel},
      {C(processed_), L"100001", L"Please enter an integer between 1 and 100000.", kLevel},
  };
  // Every case starts from a fresh store. The system log switch is flipped too, so the comparison
  // at the end shows that a refused apply stores no log change either.
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.message).GetString());
    uitest::ClearBoxes();
    StoredSettings store(Initial(), SeedLogs);
    CSendGeneralDlg page;
    page.SetData(&store.Send(), 1);
    {
      pagetest::PageHost host(page, CSendGeneralDlg::IDD, L"Send Service");
      CWnd* p = host.Page();
      uitest::Click(p, kSystemLog);
      uitest::SetText(p, kFolder, c.folder);
      uitest::SetText(p, kLevel, c.level);
      uitest::AnswerBox(c.message.GetString(), IDOK);
      EXPECT_EQ(host.Apply(), 0);
      EXPECT_TRUE(uitest::Focused(p, c.focus));
      // Only the first case is captured.
      if (&c == cases) host.Screenshot("send-general-refusal");
    }
    ASSERT_EQ(uitest::Boxes().size(), 1u);
    EXPECT_EQ(uitest::Boxes()[0].text, c.message.GetString());
    EXPECT_EQ(store.SaveAndReload(), store.Before());
  }
}

// With 0 passed as foldersEditable, the folder field and Browse are disabled. The stored folder,
// which does not exist, is then not checked: apply succeeds and the path stays as it was.
TEST_F(SendPages, GeneralFoldersNotEditableAndCancel) {
  SendServiceConfig initial = Initial();
  initial.setProcessedPath(L"/nowhere/at/all/");
  {
    StoredSettings store(initial, SeedLogs);
    CSendGeneralDlg page;
    page.SetData(&store.Send(), 0);
    {
      pagetest::PageHost host(page, CSendGeneralDlg::IDD, L"Send Service");
      EXPECT_FALSE(uitest::Enabled(host.Page(), kFolder));
      EXPECT_FALSE(uitest::Enabled(host.Page(), kBrowse));
      uitest::SetText(host.Page(), kLevel, L"77");
      EXPECT_EQ(host.Apply(), 1);
    }
    SendServiceConfig expected = initial;
    expected.setThresholdAlertParams(ThresholdAlertParams(true, 77));
    EXPECT_EQ(store.SaveAndReload()[L"SMTPSender"], SendNode(expected));
  }
  // The host closes without Apply, as Cancel does, so no flag is set and the reload equals the
  // start.
  StoredSettings store(Initial(), SeedLogs);
  CSendGeneralDlg page;
  page.SetData(&store.Send(), 1);
  {
    pagetest::PageHost host(page, CSendGeneralDlg::IDD, L"Send Service");
    uitest::SetText(host.Page(), kLevel, L"5");
    uitest::Click(host.Page(), kSystemLog);
    // Cancel: the page is never asked to apply.
  }
  EXPECT_EQ(store.SaveAndReload(), store.Before());
  EXPECT_TRUE(uitest::Boxes().empty());
}

// --- SMTP properties page -----------------------------------------------------------------------------------

const wchar_t* const kOptimizationWarning = L"Some external servers do not fully support pipelining or chunking!";

// Pipelining starts off, so clicking it switches it on and warns. Chunking starts on, so clicking
// it switches it off without a warning.
TEST_F(SendPages, SmtpDomainAndOptimizations) {
  SendServiceConfig initial = Initial();
  initial.setIsPipeliningEnabled(false);
  StoredSettings store(initial, SeedLogs);
  CSendSMTPDlg page;
  page.SetData(&store.Send());
  {
    pagetest::PageHost host(page, CSendSMTPDlg::IDD, L"SMTP Properties");
    CWnd* p = host.Page();
    EXPECT_EQ(uitest::Check(p, kMachineName), 1);
    EXPECT_FALSE(uitest::Enabled(p, kDomain));
    uitest::Click(p, kCustom);
    EXPECT_TRUE(uitest::Enabled(p, kDomain));
    uitest::SetText(p, kDomain, L"   ");
    uitest::AnswerBox(L"Please enter a valid domain name.", IDOK);
    EXPECT_EQ(host.Apply(), 0);
    EXPECT_TRUE(uitest::Focused(p, kDomain));
    // A refused apply must not flag the configuration as changed.
    EXPECT_NE(store.Send().GetConfigChanged(), 1);
    uitest::SetText(p, kDomain, L"mail.example.test");
    // The custom flag stays off in the expected configuration, but the typed domain is still
    // stored.
    uitest::Click(p, kMachineName);  // the text is kept with the machine's name chosen
    uitest::AnswerBox(kOptimizationWarning, IDOK);
    uitest::Click(p, kPipelining);
    uitest::Click(p, kChunking);  // switched off: no warning
    host.Screenshot("send-smtp-page");
    EXPECT_EQ(host.QueryLeave(), 0);
    EXPECT_EQ(host.Apply(), 1);
  }
  // One box is the empty-name refusal and the other is the single pipelining warning.
  ASSERT_EQ(uitest::Boxes().size(), 2u);
  EXPECT_EQ(uitest::Boxes()[1].text, kOptimizationWarning);
  SendServiceConfig expected = initial;
  expected.setCustomDomainName(L"mail.example.test");
  expected.setIsPipeliningEnabled(true);
  expected.setIsChunkingEnabled(false);
  EXPECT_EQ(store.SaveAndReload()[L"SMTPSender"], SendNode(expected));
}

// --- Connections page ---------------------------------------------------------------------------------------

TEST_F(SendPages, ConnectionsRefusalsInTheirOrder) {
  // Each case changes one field of the baseline. The timeout of 3601 and 101 messages get the
  // generic range message rather than the page's own wording. The message is matched as a prefix
  // of the box text.
  struct Case {
    const char* name;
    std::function<void(CWnd*)> edit;
    const wchar_t* message;
    int focus;
  };
  auto set = [](int id, const wchar_t* text) { return [=](CWnd* p) { uitest::SetText(p, id, text); }; };
  const Case cases[] = {
      {"outbound 0", set(kMaxOut, L"0"), L"The maximum active outbound connections must be between 1 and 9999.", kMaxOut},
      {"outbound empty", set(kMaxOut, L""), L"The maximum active outbound connections must be between 1 and 9999.", kMaxOut},
      {"per domain 0", set(kPerDomain, L"0"), L"The maximum connections per domain must be greater than 0", kPerDomain},
      {"per domain above outbound", set(kPerDomain, L"101"), L"The maximum connections per domain must be greater than 0", kPerDomain},
      {"timeout 0", set(kTimeout, L"0"), L"The idle connection timeout must be between 1 and 3600.", kTimeout},
      {"timeout 3601", set(kTimeout, L"3601"), L"Please enter an integer between 1 and 3600.", kTimeout},
      {"messages 0", set(kMessages, L"0"), L"The maximum messages per connection must be between 1 and 100.", kMessages},
      {"messages 101", set(kMessages, L"101"), L"Please enter an integer between 1 and 100.", kMessages},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uitest::ClearBoxes();
    StoredSettings store(Initial(), SeedLogs);
    CSendConnectDlg page;
    page.SetData(&store.Send());
    {
      pagetest::PageHost host(page, CSendConnectDlg::IDD, L"Connections");
      c.edit(host.Page());
      uitest::AnswerBox(c.message, IDOK);
      EXPECT_EQ(host.Apply(), 0);
      EXPECT_TRUE(uitest::Focused(host.Page(), c.focus));
      // Selects the "messages 0" case, the only kMessages case whose message starts with 'T'.
      // There the per-connection check box is expected to be on.
      if (c.focus == kMessages && c.message[0] == L'T') {
        EXPECT_EQ(uitest::Check(host.Page(), kMessagesCheck), 1) << "the box is switched on";
        host.Screenshot("send-connections-refusal");
      }
    }
    ASSERT_EQ(uitest::Boxes().size(), 1u);
    EXPECT_EQ(uitest::Boxes()[0].text.find(c.message), 0u) << CStringA(uitest::Boxes()[0].text.c_str()).GetString();
    EXPECT_EQ(store.SaveAndReload(), store.Before());
  }
}

// 1001 connections passes but triggers a recommendation. It is shown once, on leaving, and not
// again on Apply, so exactly one box is counted.
TEST_F(SendPages, ConnectionsEditsWithTheRecommendationOnce) {
  StoredSettings store(Initial(), SeedLogs);
  CSendConnectDlg page;
  page.SetData(&store.Send());
  {
    pagetest::PageHost host(page, CSendConnectDlg::IDD, L"Connections");
    CWnd* p = host.Page();
    EXPECT_FALSE(uitest::Enabled(p, kMessages));
    uitest::SetText(p, kMaxOut, L"1001");
    uitest::SetText(p, kPerDomain, L"1001");  // equal to the outbound maximum passes
    uitest::SetText(p, kTimeout, L"3600");
    uitest::Click(p, kMessagesCheck);
    uitest::SetText(p, kMessages, L"100");
    uitest::AnswerBox(L"it is recommended that the maximum connections be no more than 1000.", IDOK);
    EXPECT_EQ(host.QueryLeave(), 0);
    host.Screenshot("send-connections-page");
    EXPECT_EQ(host.Apply(), 1);
  }
  ASSERT_EQ(uitest::Boxes().size(), 1u);
  SendServiceConfig expected = Initial();
  expected.setMaxOutConnects(1001);
  expected.setMaxConnectsPerIP(1001);
  expected.setTimeout(3600);
  expected.setIsMaxMessagesPerConnectEnabled(true);
  expected.setMaxMessagesPerConnect(100);
  EXPECT_EQ(store.SaveAndReload()[L"SMTPSender"], SendNode(expected));
}

// --- Exchange send page -------------------------------------------------------------------------------------
constexpr int kExPort = CSendExchangeDlg::kPort, kDatabaseLog = CSendExchangeDlg::kDatabaseLog,
              kMonitorLog = CSendExchangeDlg::kMonitorLog;

// The seed adds the Exchange folder and port to KYRX2KService, so the first block can check that
// this node comes back unchanged.
TEST_F(SendPages, ExchangeStoresWhatDiffers) {
  auto seed = [&](DataManager& m) {
    SeedLogs(m);
    m.UpdateData(L"KYRX2KService", L"OutDirectory", C(processed_).GetString());
    m.UpdateData(L"KYRX2KService", L"SMTPVSPort", 25);
  };
  {
    // Only a log switch: both flags.
    StoredSettings store(Initial(), seed);
    CSendExchangeDlg page;
    // Both hovers must show the logging tooltip.
    page.SetData(&store.Exchange(), nullptr, 1);
    {
      pagetest::PageHost host(page, CSendExchangeDlg::IDD, L"Send Service");
      CWnd* p = host.Page();
      EXPECT_EQ(uitest::Text(p, kExPort), CString(L"25"));
      EXPECT_EQ(uitest::Check(p, kMonitorLog), 1);
      for (int id : {kDatabaseLog, kMonitorLog}) {
        uitest::PointerTo(uitest::Find(p, id), 30, 5);
        EXPECT_TRUE(uitest::WaitFor([] { return uitest::ToolTip() == L"Check to enable/disable logging"; })) << id;
        uitest::PointerAway();
      }
      uitest::Click(p, kDatabaseLog);
      host.Screenshot("send-exchange-page");
      EXPECT_EQ(host.Apply(), 1);
    }
    // A single log click sets the config flag as well as the log flag, yet the KYRX2KService node
    // reloads unchanged.
    EXPECT_EQ(store.Exchange().GetConfigChanged(), 1);
    EXPECT_EQ(store.Exchange().GetLogChanged(), 1);
    auto after = store.SaveAndReload();
    EXPECT_EQ(after[L"KYRX2KLogObject1"][L"Enable"], "0");
    EXPECT_EQ(after[L"KYRX2KService"], store.Before().at(L"KYRX2KService"));
  }
  // A folder whose name differs from the stored one only in letter case is another folder on this file
  // system: it is stored.
  const std::string other = MakeFolder("Processed");
  StoredSettings store(Initial(), seed);
  CSendExchangeDlg page;
  page.SetData(&store.Exchange(), nullptr, 1);
  {
    pagetest::PageHost host(page, CSendExchangeDlg::IDD, L"Send Service");
    CWnd* p = host.Page();
    uitest::SetText(p, kExPort, L"2525");
    // The same kFolder id serves the Exchange page's folder field. A missing folder is refused and
    // focused first.
    uitest::SetText(p, kFolder, C(base_ + "/missing"));
    uitest::AnswerBox(L"Invalid path. Please enter a valid path.", IDOK);
    EXPECT_EQ(host.Apply(), 0);
    EXPECT_TRUE(uitest::Focused(p, kFolder));
    uitest::SetText(p, kFolder, C(other));
    EXPECT_EQ(host.Apply(), 1);
  }
  // No log switch was touched, so no log change is flagged.
  EXPECT_EQ(store.Exchange().GetLogChanged(), 0);
  auto after = store.SaveAndReload();
  EXPECT_EQ(after[L"KYRX2KService"][L"SMTPVSPort"], "2525");
  // The stored folder, with a trailing "/", must start one character into OutDirectory.
  EXPECT_EQ(after[L"KYRX2KService"][L"OutDirectory"].find(other + "/"), 1u) << after[L"KYRX2KService"][L"OutDirectory"];
}

}  // namespace AM_UNITY_ID
}  // namespace
