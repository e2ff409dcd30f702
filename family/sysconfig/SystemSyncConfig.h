// The server's system-information synchronisation switch, shown on the administration page. On by
// default. Stored as the integer "SystemInfoSyncEnabled" of the data-store node "ServerConfig".
#pragma once

#include "family/sysconfig/ServerConfig.h"

class SystemSyncConfig : public ServerConfig {
 public:
  static constexpr const wchar_t* NODE_NAME = L"ServerConfig";

  SystemSyncConfig() = default;
  SystemSyncConfig(const SystemSyncConfig&) = default;
  SystemSyncConfig& operator=(const SystemSyncConfig&) = default;
  ~SystemSyncConfig() override;

  void readConfigData(const DataManager* dataManager) override;
  void writeConfigData(DataManager* dataManager) const override;

  bool isSystemInfoSyncEnabled() const { return m_syncEnabled; }
  void setIsSystemInfoSyncEnabled(bool enabled) { m_syncEnabled = enabled; }

 private:
  bool m_syncEnabled = true;
};
