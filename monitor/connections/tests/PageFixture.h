// What the settings page tests share: a receive configuration saved to the embedded store and loaded into
// CReceiveServiceParams as the console does, the page shown as a child of a window of the test (standing in
// for the settings dialog, which sends the page its leave and OK requests), and the configuration after the
// pages applied, written back, saved and loaded again, as text to compare.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Common/Gui/GuiResources.h"
#include "family/kyr/tests/FolderFixture.h"
#include "family/propstore/DataManager.h"
#include "family/propstore/IDataStore.h"
#include "family/propstore/IDataStoreData.h"
#include "family/propstore/ValueText.h"
#include "family/ordalogging/CLogInfo.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/core/PageProtocol.h"
#include "monitor/tests/MonitorTestRoot.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/uitest/UiTest.h"

namespace pagetest {

constexpr const wchar_t* kStore = L"DSN=ORDAConfig;";

// A store node as key=value lines, one map entry per key.
inline std::map<std::wstring, std::string> NodeText(const DataManager& manager, const wchar_t* name) {
  std::map<std::wstring, std::string> out;
  IDataStore* node = nullptr;
  if (!manager.GetDataStore(name, node)) return out;
  CString key;
  IDataStoreData* value = nullptr;
  for (int i = 0; node->EnumData(i, key, value); ++i) {
    std::string text;
    for (int item = 0; value != nullptr && item < value->GetCount(); ++item) {
      std::string token;
      valuetext::EncodeItem(*value, item, token);
      text += (item ? "," : "") + token;
    }
    out[key.GetString()] = text;
  }
  return out;
}

// The configuration's store node as key=value lines.
inline std::map<std::wstring, std::string> ConfigText(const ReceiveServiceConfig& config) {
  DataManager manager(false);
  config.writeConfigData(&manager);
  return NodeText(manager, L"SMTPReceiver");
}

// A configuration in the embedded store, and the console's parameter object loaded from it.
class StoredConfig {
 public:
  // `logEnables`: the "Enable" value of log-object nodes ("ReceiveLogObject1" is log object 0).
  explicit StoredConfig(const ReceiveServiceConfig& initial, int certificateInstalled = 1,
                        const std::map<std::wstring, int>& logEnables = {}) {
    DataManager seed(false);
    initial.writeConfigData(&seed);
    for (const auto& [node, enable] : logEnables) seed.UpdateData(node.c_str(), L"Enable", enable);
    seed.UpdateData(L"CertificateManagement", L"CertificateInstalled", certificateInstalled);
    EXPECT_NE(0, seed.SaveConfigData(kStore, L"[Receive]")) << seed.GetLastErrorText().GetString();
    EXPECT_NE(0, m_manager.LoadConfigData(kStore, L"[Receive]", L"[ConfigDataMap]", 270))
        << m_manager.GetLastErrorText().GetString();
    m_params.ReadConfigData(&m_manager);
    m_params.ReadLogData(&m_manager);
  }

  CReceiveServiceParams& Params() { return m_params; }
  DataManager& Manager() { return m_manager; }

  // The console's part after OK: the parameters written back and saved; then a fresh load of the store.
  ReceiveServiceConfig SaveAndReload() {
    if (m_params.GetConfigChanged()) {
      EXPECT_NE(0, m_params.WriteConfigData(&m_manager));
    }
    if (m_params.GetLogChanged()) {
      EXPECT_NE(0, m_params.WriteLogData(&m_manager));
    }
    if (m_params.GetConfigChanged() || m_params.GetLogChanged()) {
      EXPECT_NE(0, m_manager.SaveConfigData(kStore, L"[Receive]")) << m_manager.GetLastErrorText().GetString();
    }
    DataManager reloaded(false);
    EXPECT_NE(0, reloaded.LoadConfigData(kStore, L"[Receive]", L"[ConfigDataMap]", 270));
    CReceiveServiceParams back(1);
    back.ReadConfigData(&reloaded);
    m_reloadedLogs.clear();
    back.ReadLogData(&reloaded);
    for (UINT n = 0; n < 8; ++n) {
      if (CLogInfo* log = back.GetLogInfo(n)) m_reloadedLogs[n] = log->GetEnable();
    }
    return back.getConfig();
  }
  // The "Enable" value of each log object after the last SaveAndReload, by log-object number.
  const std::map<UINT, int>& ReloadedLogEnables() const { return m_reloadedLogs; }

 private:
  DataManager m_manager{false};
  CReceiveServiceParams m_params{1};
  std::map<UINT, int> m_reloadedLogs;
};

// A page shown as the settings dialog shows it: a child of a top-level window.
class PageHost {
 public:
  PageHost(CDialog& page, UINT templateId, const wchar_t* caption) : m_parent(560, 560, caption), m_page(page) {
    EXPECT_TRUE(page.Create(templateId, &m_parent));
    page.ShowWindow(SW_SHOW);
    uitest::Pump(50);
    uitest::ExpectSoundLayout(&page, "page " + std::to_string(templateId));
  }
  ~PageHost() {
    if (m_page.m_hWnd != nullptr) m_page.DestroyWindow();
  }
  CWnd* Page() { return &m_page; }
  // What OK asks of the page: 1 applied, 0 refused.
  LRESULT Apply() { return m_page.SendMessage(WM_PAGE_APPLY); }
  LRESULT QueryLeave() { return m_page.SendMessage(WM_PAGE_QUERYLEAVE); }
  void Screenshot(const std::string& name) { uitest::Screenshot(&m_parent, name); }

 private:
  uitest::RecordingParent m_parent;
  CDialog& m_page;
};

// A refusal: the message shown, the control that has the focus afterwards.
struct Refusal {
  std::wstring message;
  int focus;
};
// Page tests over real folders: a scratch folder of the test's own, the installation root prepared, the
// pages' resources and no message box answered yet.
class FolderPages : public kyrtest::FolderFixture {
 protected:
  static void SetUpTestSuite() { monitortest::PrepareRoot(); }
  void SetUp() override {
    kyrtest::FolderFixture::SetUp();
    AfxSetResourceHandle(amGuiResources());
    uitest::ClearBoxes();
  }
};

}  // namespace pagetest
