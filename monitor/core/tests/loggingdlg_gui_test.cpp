// The text log dialog under Xvfb: rows filled from three parameter objects, a stored mask between two
// levels showing (and on OK storing) the higher level, edits written with the log-settings flag set,
// Cancel changing nothing, and a missing parameter object leaving its rows empty.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "family/ordalogging/CLogInfo.h"
#include "family/propstore/DataManager.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/CRulesServiceParams.h"
#include "monitor/CSendServiceParams.h"
#include "monitor/core/CLoggingDlg.h"
#include "tests/harness/RepositoryBundles.h"
#include "platform/ui/uitest/UiTest.h"

namespace {

using enum CLoggingDlg::Control;

// Writes the three values a log node holds under the node's name.
void LogNode(DataManager& config, const std::wstring& node, int enable, int mask, const wchar_t* name) {
  config.UpdateData(node.c_str(), L"Enable", enable);
  config.UpdateData(node.c_str(), L"LogMask", mask);
  config.UpdateData(node.c_str(), L"LogName", name);
}

class LoggingDlg : public ::testing::Test {
 protected:
  // The configuration lives only within SetUp because each parameter object reads its log data
  // from it here.
  void SetUp() override {
    UseRepositoryBundles();
    DataManager config(false);
    LogNode(config, L"ReceiveLogObject1", 1, 0, L"smtp-text");
    LogNode(config, L"ReceiveLogObject3", 0, 0x2000003A, L"receive-system");  // between levels 1 and 2
    LogNode(config, L"RulesLogObject1", 0, 0, L"rules-text");
    LogNode(config, L"RulesLogObject3", 1, 10, L"rules-system");
    LogNode(config, L"SendLogObject1", 1, 0x0C00038A, L"send-system");
    // Nodes 2, 4 and 5 are written empty and disabled for receive and rules. Send gets node 1
    // only.
    for (int n : {2, 4, 5}) {
      LogNode(config, L"ReceiveLogObject" + std::to_wstring(n), 0, 0, L"");
      LogNode(config, L"RulesLogObject" + std::to_wstring(n), 0, 0, L"");
    }
    receive_ = std::make_unique<CReceiveServiceParams>(1);
    rules_ = std::make_unique<CRulesServiceParams>(3);
    send_ = std::make_unique<CSendServiceParams>(2);
    receive_->ReadLogData(&config);
    rules_->ReadLogData(&config);
    send_->ReadLogData(&config);
  }

  std::unique_ptr<CReceiveServiceParams> receive_;
  std::unique_ptr<CRulesServiceParams> rules_;
  std::unique_ptr<CSendServiceParams> send_;
};

// The check boxes mirror each node's Enable value, and the names mirror LogName.
TEST_F(LoggingDlg, ShowsTheRowsAndStoresTheHigherLevelOnOK) {
  CLoggingDlg dlg;
  dlg.SetServiceParams(receive_.get(), rules_.get(), send_.get());
  INT_PTR result = uitest::RunModal(dlg, [&](CWnd* d) {
    EXPECT_EQ(CString(L"smtp-text"), uitest::Text(d, kReceiveName));
    EXPECT_EQ(CString(L"rules-text"), uitest::Text(d, kRulesName));
    EXPECT_EQ(CString(L"receive-system"), uitest::Text(d, kReceiveSystemName));
    EXPECT_EQ(CString(L"rules-system"), uitest::Text(d, kRulesSystemName));
    EXPECT_EQ(CString(L"send-system"), uitest::Text(d, kSendName));
    EXPECT_EQ(1, uitest::Check(d, kReceiveText));
    EXPECT_EQ(0, uitest::Check(d, kRulesText));
    EXPECT_EQ(0, uitest::Check(d, kReceiveSystem));
    EXPECT_EQ(1, uitest::Check(d, kRulesSystem));
    EXPECT_EQ(1, uitest::Check(d, kSendSystem));
    EXPECT_EQ(2, uitest::Selection(d, kReceiveLevel)) << "a mask between levels shows the higher";
    EXPECT_EQ(0, uitest::Selection(d, kRulesLevel));
    EXPECT_EQ(3, uitest::Selection(d, kSendLevel));
    uitest::Screenshot(d, "logging-loaded");
    uitest::ExpectSoundLayout(d, "logging-loaded");
    uitest::Click(d, IDOK);
  });
  // GetLogInfo(i) is node i+1 here. Receive's node 3, stored as 0x2000003A, holds 0x3C00003A after
  // OK. Only receive's log flag is set, and its configuration flag is not.
  ASSERT_EQ(IDOK, result);
  EXPECT_EQ(0x3C00003A, receive_->GetLogInfo(2)->GetMask());
  EXPECT_EQ(1, receive_->GetLogChanged());
  EXPECT_EQ(0, rules_->GetLogChanged());
  EXPECT_EQ(0, send_->GetLogChanged());
  EXPECT_EQ(0, receive_->GetConfigChanged());
}

// Cancel must leave the enable, the mask and the log flag exactly as they were read.
TEST_F(LoggingDlg, EditsSetTheLogFlagAndCancelKeepsEverything) {
  {
    CLoggingDlg dlg;
    dlg.SetServiceParams(receive_.get(), rules_.get(), send_.get());
    EXPECT_EQ(IDCANCEL, uitest::RunModal(dlg, [&](CWnd* d) {
      uitest::Click(d, kRulesText);
      uitest::Select(d, kSendLevel, 0);
      uitest::Click(d, IDCANCEL);
    }));
    EXPECT_EQ(0, rules_->GetLogInfo(0)->GetEnable());
    EXPECT_EQ(0x0C00038A, send_->GetLogInfo(0)->GetMask());
    EXPECT_EQ(0, rules_->GetLogChanged());
  }
  // The rules text box goes from off to on, and the rules level moves to 1. The send level moves
  // to 0, which stores mask 10, and its system box is cleared.
  CLoggingDlg dlg;
  dlg.SetServiceParams(receive_.get(), rules_.get(), send_.get());
  EXPECT_EQ(IDOK, uitest::RunModal(dlg, [&](CWnd* d) {
    uitest::Click(d, kRulesText);
    uitest::Select(d, kRulesLevel, 1);
    uitest::Select(d, kSendLevel, 0);
    uitest::Click(d, kSendSystem);
    uitest::Screenshot(d, "logging-edited");
    uitest::Click(d, IDOK);
  }));
  EXPECT_EQ(1, rules_->GetLogInfo(0)->GetEnable());
  EXPECT_EQ(0x0128B00A, rules_->GetLogInfo(2)->GetMask());
  EXPECT_EQ(1, rules_->GetLogChanged());
  EXPECT_EQ(10, send_->GetLogInfo(0)->GetMask());
  EXPECT_EQ(0, send_->GetLogInfo(0)->GetEnable());
  EXPECT_EQ(1, send_->GetLogChanged());
}

TEST_F(LoggingDlg, MissingParametersLeaveTheirRowsEmpty) {
  CLoggingDlg dlg;
  // The receive row alone is filled, and the two rows without a parameter object show an empty
  // name and no level selected.
  dlg.SetServiceParams(receive_.get(), nullptr, nullptr);
  EXPECT_EQ(IDOK, uitest::RunModal(dlg, [&](CWnd* d) {
    EXPECT_EQ(CString(L""), uitest::Text(d, kRulesName));
    EXPECT_EQ(CString(L""), uitest::Text(d, kSendName));
    EXPECT_EQ(-1, uitest::Selection(d, kSendLevel));
    uitest::Screenshot(d, "logging-receive-only");
    uitest::Click(d, IDOK);
  }));
  EXPECT_EQ(1, receive_->GetLogChanged());  // its level moved up to a level value
}

// The mask thresholds differ by service: 10 is still level 0 and 11 is level 1 for receive, while
// the largest mask stays at level 3.
TEST(LoggingLevels, MasksAndLevels) {
  struct Case {
    CLoggingDlg::Service service;
    int mask, level;
  };
  const Case cases[] = {
      {CLoggingDlg::kReceive, 0, 0},          {CLoggingDlg::kReceive, 10, 0},
      {CLoggingDlg::kReceive, 11, 1},         {CLoggingDlg::kReceive, 0x1400001A, 1},
      {CLoggingDlg::kReceive, 0x1400001B, 2}, {CLoggingDlg::kReceive, 0x3C00007A, 3},
      {CLoggingDlg::kReceive, 0x7FFFFFFF, 3}, {CLoggingDlg::kRules, 0x0379F00A, 2},
      {CLoggingDlg::kSend, 0x0C00018B, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(c.level, CLoggingDlg::LevelOfMask(c.service, c.mask)) << c.mask;
  // No selection (-1) gives 10, the same mask that level 0 stored for send in the edit test.
  EXPECT_EQ(10, CLoggingDlg::MaskOfLevel(CLoggingDlg::kSend, -1));
  EXPECT_EQ(0x0C00018A, CLoggingDlg::MaskOfLevel(CLoggingDlg::kSend, 2));
}

}  // namespace
