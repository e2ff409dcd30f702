// Every page with a folder field, shown with editable folders on folders that pass their checks, left and
// applied without a change under Xvfb: the field keeps its text and no parameter object is marked changed (the
// folder check puts a path back into its edit only when the check changed it, since the edit reports every
// text it is given as the user's change).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Common/Gui/GuiResources.h"
#include "family/kyr/tests/FolderFixture.h"
#include "monitor/CExch2kServiceParams.h"
#include "monitor/CExch2kSinkParams.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/CRulesServiceParams.h"
#include "monitor/CSendServiceParams.h"
#include "monitor/connections/tests/PageFixture.h"
#include "monitor/receive/CReceiveExchangeDlg.h"
#include "monitor/receive/CRecvGeneralDlg.h"
#include "monitor/rules/CRulesConfigDlg.h"
#include "monitor/rules/CRulesGeneralDlg.h"
#include "monitor/send/CSendExchangeDlg.h"
#include "monitor/send/CSendGeneralDlg.h"
#include "monitor/tests/MonitorTestRoot.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/uitest/UiTest.h"
#include "platform/win/Utf8.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

// The console's parameter objects, their folders set to one checked folder ending in "/".
struct Params {
  CReceiveServiceParams receive{1};
  CSendServiceParams send{2};
  CRulesServiceParams rules{3};
  CExch2kServiceParams exchange{4};
  CExch2kSinkParams sink{8};

  explicit Params(const CString& folder) {
    receive.getConfig().setRecievedPath(folder.GetString());
    send.getConfig().setProcessedPath(folder.GetString());
    rules.SetInDirectory(folder);
    rules.SetOutDirectory(folder);
    rules.SetWorkDirectory(folder);
    rules.SetBadFilesPath(folder);
    rules.SetAllowBadFiles(1);
    rules.SetRuleCheckerThreads(4);
    rules.SetTNEFConversionThreads(2);
    rules.SetThresholdAlert(L"1:1000");
    exchange.SetOutDirectory(folder);
    sink.SetInDirectory(folder);
  }
  std::vector<CServiceParameters*> All() { return {&receive, &send, &rules, &exchange, &sink}; }
};

struct Case {
  const char* name;
  UINT idd;
  std::vector<int> fields;
  // Makes the page over the parameters, folders editable.
  std::function<CDialog*(Params&)> make;
};

template <class Page, class SetData>
std::function<CDialog*(Params&)> Made(SetData setData) {
  return [setData](Params& params) -> CDialog* {
    auto* page = new Page;
    setData(*page, params);
    return page;
  };
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"send-general", CSendGeneralDlg::IDD, {CSendGeneralDlg::kFolder},
       Made<CSendGeneralDlg>([](CSendGeneralDlg& d, Params& p) { d.SetData(&p.send, 1); })},
      {"receive-general", CRecvGeneralDlg::IDD, {CRecvGeneralDlg::kFolder},
       Made<CRecvGeneralDlg>([](CRecvGeneralDlg& d, Params& p) { d.SetData(&p.receive, 1); })},
      {"receive-exchange", CReceiveExchangeDlg::IDD, {CReceiveExchangeDlg::kFolder},
       Made<CReceiveExchangeDlg>([](CReceiveExchangeDlg& d, Params& p) { d.SetData(&p.sink, 1); })},
      {"send-exchange", CSendExchangeDlg::IDD, {CSendExchangeDlg::kFolder},
       Made<CSendExchangeDlg>([](CSendExchangeDlg& d, Params& p) { d.SetData(&p.exchange, &p.sink, 1); })},
      {"rules-general", CRulesGeneralDlg::IDD,
       {CRulesGeneralDlg::kPickup, CRulesGeneralDlg::kProcessed, CRulesGeneralDlg::kWork},
       Made<CRulesGeneralDlg>([](CRulesGeneralDlg& d, Params& p) { d.SetData(&p.rules, 1); })},
      {"rules-config", CRulesConfigDlg::IDD, {CRulesConfigDlg::kFolder},
       Made<CRulesConfigDlg>([](CRulesConfigDlg& d, Params& p) { d.SetData(1, &p.rules, 1); })},
  };
  return cases;
}

using UnchangedFolders = pagetest::FolderPages;

TEST_F(UnchangedFolders, LeavingAndApplyingMarkNothingChanged) {
  const CString folder(amwin::FromUtf8(MakeFolder("mail") + "/").c_str());
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    Params params(folder);
    std::unique_ptr<CDialog> page(c.make(params));
    {
      pagetest::PageHost host(*page, c.idd, L"Folders");
      for (int field : c.fields) EXPECT_EQ(uitest::Text(host.Page(), field), folder);
      EXPECT_EQ(host.QueryLeave(), 0);
      EXPECT_EQ(host.Apply(), 1);
      for (int field : c.fields) EXPECT_EQ(uitest::Text(host.Page(), field), folder);
      if (&c == &Cases().front()) host.Screenshot("unchanged-send-general");
    }
    for (CServiceParameters* p : params.All()) {
      EXPECT_EQ(p->GetConfigChanged(), 0);
      EXPECT_EQ(p->GetLogChanged(), 0);
    }
  }
  EXPECT_TRUE(uitest::Boxes().empty());
}

}  // namespace AM_UNITY_ID
}  // namespace
