// What the send, routing, rules and queue page tests share: a configuration seeded into the embedded store
// (the send configuration, "RulesControlThread" and "KYRX2KService" values, log objects), the console's
// three parameter objects loaded from it, and after the pages applied, the changed objects written back,
// saved and the store loaded again, each node given as key=value text to compare.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <string>

#include "family/propstore/DataManager.h"
#include "family/sysconfig/SendServiceConfig.h"
#include "monitor/CExch2kServiceParams.h"
#include "monitor/CRulesServiceParams.h"
#include "monitor/CSendServiceParams.h"
#include "monitor/connections/tests/PageFixture.h"
#include "monitor/tests/MonitorTestRoot.h"

namespace settingstest {

constexpr const wchar_t* kStore = L"DSN=ORDAConfig;";
constexpr const wchar_t* kSource = L"[ConfigData]";
using NodeText = std::map<std::wstring, std::string>;

inline NodeText Node(const DataManager& manager, const wchar_t* name) { return pagetest::NodeText(manager, name); }

// The store's nodes after a seed; `seed` adds values to the manager before it is saved.
class StoredSettings {
 public:
  explicit StoredSettings(const SendServiceConfig& send, const std::function<void(DataManager&)>& seed = {}) {
    DataManager initial(false);
    send.writeConfigData(&initial);
    initial.UpdateData(L"CertificateManagement", L"CertificateInstalled", 1);
    if (seed) seed(initial);
    EXPECT_NE(0, initial.SaveConfigData(kStore, kSource)) << initial.GetLastErrorText().GetString();
    Load(m_manager);
    for (CServiceParameters* params : All()) {
      params->ReadConfigData(&m_manager);
      params->ReadLogData(&m_manager);
    }
    m_before = Snapshot(m_manager);
  }

  CSendServiceParams& Send() { return m_send; }
  CRulesServiceParams& Rules() { return m_rules; }
  CExch2kServiceParams& Exchange() { return m_exchange; }
  DataManager& Manager() { return m_manager; }
  // Every node as it was stored at the start.
  const std::map<std::wstring, NodeText>& Before() const { return m_before; }

  // The console's part after OK: each object whose flags are set written back, the store saved; then
  // every node of a fresh load.
  std::map<std::wstring, NodeText> SaveAndReload() {
    bool changed = false;
    for (CServiceParameters* params : All()) {
      if (params->GetConfigChanged()) {
        EXPECT_NE(0, params->WriteConfigData(&m_manager));
      }
      if (params->GetLogChanged()) {
        EXPECT_NE(0, params->WriteLogData(&m_manager));
      }
      changed = changed || params->GetConfigChanged() || params->GetLogChanged();
    }
    if (changed) {
      EXPECT_NE(0, m_manager.SaveConfigData(kStore, kSource)) << m_manager.GetLastErrorText().GetString();
    }
    DataManager reloaded(false);
    Load(reloaded);
    return Snapshot(reloaded);
  }

 private:
  static void Load(DataManager& manager) {
    EXPECT_NE(0, manager.LoadConfigData(kStore, kSource, L"[ConfigDataMap]", 270))
        << manager.GetLastErrorText().GetString();
  }
  static std::map<std::wstring, NodeText> Snapshot(const DataManager& manager) {
    std::map<std::wstring, NodeText> out;
    for (const wchar_t* name : {L"SMTPSender", L"RulesControlThread", L"KYRX2KService", L"SendLogObject1",
                                L"SendLogObject3", L"RulesLogObject1", L"RulesLogObject3", L"RulesLogObject5",
                                L"KYRX2KLogObject1", L"KYRX2KLogObject3"}) {
      out[name] = Node(manager, name);
    }
    return out;
  }
  std::array<CServiceParameters*, 3> All() { return {&m_send, &m_rules, &m_exchange}; }

  DataManager m_manager{false};
  CSendServiceParams m_send{2};
  CRulesServiceParams m_rules{3};
  CExch2kServiceParams m_exchange{4};
  std::map<std::wstring, NodeText> m_before;
};

}  // namespace settingstest
