// What the settings-tree tests share: the console's objects with the seeded configuration, the captions of every
// tree item in tree order, and the page the settings dialog shows now.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "family/propstore/DataManager.h"
#include "monitor/CExch2kServiceParams.h"
#include "monitor/CExch2kSinkParams.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/CRulesServiceParams.h"
#include "monitor/CSendServiceParams.h"
#include "monitor/CServerConfigParams.h"
#include "monitor/core/CSettingsDialog.h"
#include "monitor/tests/MonitorTestRoot.h"
#include "platform/ui/CTreeCtrl.h"
#include "platform/ui/uitest/UiTest.h"
#include "tests/harness/RepositoryBundles.h"

namespace settingswalk {

// The console's parameter objects with the configuration run.sh seeds, read from the store as the console reads
// it; folders editable as on the console's own machine.
class SeededConsole : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { monitortest::PrepareRoot(); }
  void SetUp() override {
    UseRepositoryBundles();
    const std::string seed =
        std::string("'" AM_SEED_SCRIPT "' '") + std::getenv("AM_ROOT") + "' '" AM_AMCONFIG_PATH "' >/dev/null";
    ASSERT_EQ(0, std::system(seed.c_str()));
    ASSERT_NE(0, manager_.LoadConfigData(L"DSN=ORDAConfig;", L"[ConfigData]", L"[ConfigDataMap]", 270));
    for (CServiceParameters* params :
         std::initializer_list<CServiceParameters*>{&receive_, &rules_, &send_, &exchange_, &sink_}) {
      params->ReadConfigData(&manager_);
    }
    words_[CServerConfigParams::kFoldersEditable] = 1;
  }

  uitest::RecordingParent parent_{200, 100, L"Console"};
  DataManager manager_{false};
  CServerConfigParams words_;
  CReceiveServiceParams receive_{1};
  CRulesServiceParams rules_{3};
  CSendServiceParams send_{2};
  CExch2kServiceParams exchange_{6};
  CExch2kSinkParams sink_{7};
};

// Every item's path of captions, in tree order.
inline std::vector<std::vector<std::wstring>> ItemPaths(CWnd* dialog) {
  auto* tree = static_cast<CTreeCtrl*>(uitest::Control(dialog, CSettingsDialog::IDC_PAGE_TREE));
  std::vector<std::vector<std::wstring>> out;
  std::vector<std::wstring> path;
  std::function<void(HTREEITEM)> walk = [&](HTREEITEM item) {
    for (; item != nullptr; item = tree->GetNextSiblingItem(item)) {
      path.push_back(tree->GetItemText(item).GetString());
      out.push_back(path);
      walk(tree->GetChildItem(item));
      path.pop_back();
    }
  };
  walk(tree->GetRootItem());
  return out;
}

// The page shown now: pages made earlier keep their windows (and the ids they share) hidden.
inline CWnd* ShownPage(CSettingsDialog* dialog) {
  for (int i = 0; dialog != nullptr && i < dialog->GetPageCount(); ++i) {
    CWnd* page = dialog->GetPageInfo(i)->pWnd;
    if (page != nullptr && page->m_hWnd != nullptr && page->IsWindowVisible()) return page;
  }
  return nullptr;
}

}  // namespace settingswalk
