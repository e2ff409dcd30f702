// The synchronisation switch; see SystemSyncConfig.h.
#include "family/sysconfig/SystemSyncConfig.h"

#include "family/sysconfig/ConfigNodeReader.h"
#include "family/sysconfig/ConfigNodeWriter.h"

namespace {

// The one key shared by read and write, so both use the same entry of the NODE_NAME node.
constexpr wchar_t kSyncKey[] = L"SystemInfoSyncEnabled";

}  // namespace

SystemSyncConfig::~SystemSyncConfig() = default;

void SystemSyncConfig::readConfigData(const DataManager* dataManager) {
  // Preset to the default, so when the value is absent or unreadable the switch comes out on.
  bool enabled = true;
  ConfigNodeReader(dataManager, NODE_NAME).value(kSyncKey, enabled);
  m_syncEnabled = enabled;
}

void SystemSyncConfig::writeConfigData(DataManager* dataManager) const {
  ConfigNodeWriter(dataManager, NODE_NAME).value(kSyncKey, m_syncEnabled);
}
