// Folders stored under the installation root ("${AM_ROOT}/queue/...", as the default configuration has them)
// through both settings trees with real keys under Xvfb: an administrator switches a log or an alert on the
// pages (and the SMTP text log in the text log dialog), the console writes what changed, and every folder is
// still stored under the root, so that a moved or restored installation takes its folders with it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "family/propstore/DataManager.h"
#include "monitor/CExch2kServiceParams.h"
#include "monitor/CExch2kSinkParams.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/CRulesServiceParams.h"
#include "monitor/CSendServiceParams.h"
#include "monitor/CServerConfigParams.h"
#include "monitor/DataStoreReaders.h"
#include "monitor/core/CLoggingDlg.h"
#include "monitor/core/CSMTPConfigGUI.h"
#include "monitor/core/CServerGeneralDlg.h"
#include "monitor/core/CSettingsDialog.h"
#include "monitor/receive/CReceiveExchangeDlg.h"
#include "monitor/receive/CRecvGeneralDlg.h"
#include "monitor/rules/CRulesGeneralDlg.h"
#include "monitor/send/CSendExchangeDlg.h"
#include "monitor/send/CSendGeneralDlg.h"
#include "monitor/tests/MonitorTestRoot.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/uitest/UiTest.h"
#include "platform/ui/uitest/UiTree.h"
#include "tests/harness/RepositoryBundles.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

constexpr int kTree = CSettingsDialog::IDC_PAGE_TREE;

struct StoredFolder {
  const wchar_t* node;
  const wchar_t* key;
  const char* folder;  // under the root's queue folder
};

const StoredFolder kFolders[] = {
    {L"SMTPReceiver", L"ReceivedPath", "received"},   {L"SMTPSender", L"ProcessedPath", "processed"},
    {L"RulesControlThread", L"InDirectory", "pickup"}, {L"RulesControlThread", L"OutDirectory", "processed"},
    {L"RulesControlThread", L"WorkDirectory", "work"}, {L"KYRX2KSink", L"InDirectory", "pickup"},
    {L"KYRX2KService", L"OutDirectory", "processed"},
};

std::wstring Stored(const StoredFolder& f) { return L"${AM_ROOT}/queue/" + amwin::FromUtf8(f.folder) + L"/"; }

class StoredFoldersThroughThePages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { monitortest::PrepareRoot(); }
  void SetUp() override {
    UseRepositoryBundles();
    uitest::ClearBoxes();
    const std::string root = std::getenv("AM_ROOT");
    for (const StoredFolder& f : kFolders) {
      std::filesystem::create_directories(root + "/queue/" + f.folder);
      manager_.UpdateData(f.node, f.key, Stored(f).c_str());
    }
    manager_.UpdateData(L"SMTPSender", L"AdminEmail", L"admin@example.test");
    for (const wchar_t* prefix :
         {L"ReceiveLogObject", L"RulesLogObject", L"SendLogObject", L"EventSinkLogObject", L"KYRX2KLogObject"}) {
      for (int n = 1; n <= 5; ++n) manager_.UpdateData((prefix + std::to_wstring(n)).c_str(), L"Enable", 1);
    }
    for (CServiceParameters* p : std::vector<CServiceParameters*>{&receive_, &rules_, &send_, &exchange_, &sink_}) {
      p->ReadConfigData(&manager_);
      p->ReadLogData(&manager_);
    }
  }

  // The console's part after OK: each parameter object whose change word is set writes its configuration or
  // its log objects back.
  struct Written {
    CServiceParameters* params;
    CServerConfigParams::Word config;
    CServerConfigParams::Word logs;
  };
  void WriteChanged(const std::vector<Written>& objects) {
    for (const Written& w : objects) {
      if (words_[w.config] != 0) {
        EXPECT_EQ(1, w.params->WriteConfigData(&manager_));
      }
      if (words_[w.logs] != 0) {
        EXPECT_EQ(1, w.params->WriteLogData(&manager_));
      }
    }
  }
  void ExpectFoldersAsStored() {
    for (const StoredFolder& f : kFolders) {
      IDataStore* node = nullptr;
      CString value(L"<absent>");
      if (manager_.GetDataStore(f.node, node)) ReadDataStoreString(node, f.key, value, L"<absent>");
      EXPECT_EQ(Stored(f), std::wstring(value.GetString())) << amwin::ToUtf8(f.node) << " " << amwin::ToUtf8(f.key);
    }
  }

  uitest::RecordingParent parent_{200, 100, L"Console"};
  DataManager manager_{false};
  CServerConfigParams words_;
  CReceiveServiceParams receive_{1};
  CRulesServiceParams rules_{3};
  CSendServiceParams send_{2};
  CExch2kServiceParams exchange_{6};
  CExch2kSinkParams sink_{8};
};

// Only the SMTP text log switched off (the text log dialog of the Administration page), then a switch on each
// service's general page, each with the space key.
TEST_F(StoredFoldersThroughThePages, SwitchingLogsAndAlertsKeepsTheFoldersUnderTheRoot) {
  uitest::OnNextModal([&](CWnd* d) {
    ASSERT_TRUE(uitest::SelectTreeItem(d, kTree, {L"Administration"}));
    uitest::OnNextModal([](CWnd* logs) {
      EXPECT_EQ(1, uitest::Check(logs, CLoggingDlg::kReceiveText));
      uitest::KeyTo(logs, CLoggingDlg::kReceiveText, VK_SPACE);
      EXPECT_EQ(0, uitest::Check(logs, CLoggingDlg::kReceiveText));
      uitest::Screenshot(logs, "folders-smtp-text-log-off");
      uitest::Key(VK_RETURN);
    });
    uitest::KeyTo(d, CServerGeneralDlg::kTextLogs, VK_SPACE);
    ASSERT_TRUE(uitest::SelectTreeItem(d, kTree, {L"Receive Service"}));
    uitest::KeyTo(d, CRecvGeneralDlg::kAlert, VK_SPACE);
    EXPECT_FALSE(uitest::Enabled(d, CRecvGeneralDlg::kLevel));
    uitest::Screenshot(d, "folders-receive-general");
    ASSERT_TRUE(uitest::SelectTreeItem(d, kTree, {L"Rules Service"}));
    uitest::KeyTo(d, CRulesGeneralDlg::kSystemLog, VK_SPACE);
    ASSERT_TRUE(uitest::SelectTreeItem(d, kTree, {L"Send Service"}));
    uitest::KeyTo(d, CSendGeneralDlg::kSystemLog, VK_SPACE);
    uitest::Screenshot(d, "folders-send-general");
    uitest::Click(d, IDOK);
  });
  ASSERT_EQ(1u, ShowSMTPConfigGUI(parent_.m_hWnd, &words_, &receive_, &rules_, &send_, &manager_, 1));
  EXPECT_TRUE(uitest::Boxes().empty());
  using W = CServerConfigParams;
  for (W::Word word : {W::kReceiveChanged, W::kReceiveLogChanged, W::kRulesLogChanged, W::kSendLogChanged}) {
    EXPECT_NE(0u, words_[word]) << word;
  }
  WriteChanged({{&receive_, W::kReceiveChanged, W::kReceiveLogChanged},
                {&rules_, W::kRulesChanged, W::kRulesLogChanged},
                {&send_, W::kSendChanged, W::kSendLogChanged}});
  ExpectFoldersAsStored();
}

// The Exchange tree: the receiver's and the send service's log switches.
TEST_F(StoredFoldersThroughThePages, TheExchangePagesKeepTheirFoldersUnderTheRoot) {
  uitest::OnNextModal([&](CWnd* d) {
    ASSERT_TRUE(uitest::SelectTreeItem(d, kTree, {L"Receiver"}));
    uitest::KeyTo(d, CReceiveExchangeDlg::kInternal, VK_SPACE);
    uitest::Screenshot(d, "folders-exchange-receiver");
    ASSERT_TRUE(uitest::SelectTreeItem(d, kTree, {L"Send Service"}));
    uitest::KeyTo(d, CSendExchangeDlg::kMonitorLog, VK_SPACE);
    uitest::Click(d, IDOK);
  });
  ASSERT_EQ(1u, ShowExchConfigGUI(parent_.m_hWnd, &words_, &exchange_, &rules_, &sink_, &manager_, 1));
  EXPECT_TRUE(uitest::Boxes().empty());
  using W = CServerConfigParams;
  for (W::Word word : {W::kReceiveChanged, W::kExchangeLogChanged}) EXPECT_NE(0u, words_[word]) << word;
  WriteChanged({{&sink_, W::kReceiveChanged, W::kSinkLogChanged},
                {&exchange_, W::kExchangeChanged, W::kExchangeLogChanged},
                {&rules_, W::kRulesChanged, W::kRulesLogChanged}});
  ExpectFoldersAsStored();
}

}  // namespace AM_UNITY_ID
}  // namespace
