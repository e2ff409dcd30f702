// The console user's section: values, the thresholds subkey and the staged warning switch.
#include "family/qelregistry/MonitorRegistry.h"

#include "family/qelplatform/RegistryKey.h"
#include "family/qelregistry/QELRegistryRoot.h"

MonitorRegistry::MonitorRegistry() : RegistryBase(qelreg::kMonitorSection, HKEY_CURRENT_USER) {}

std::map<std::wstring, int32_t> MonitorRegistry::getThresholdArray() const {
  std::map<std::wstring, int32_t> thresholds;
  RegistryKey key(subKeyPath(qelreg::kThresholdsSubKey), getHive());
  if (!key.open(KEY_READ)) return thresholds;
  for (const std::wstring& name : key.getValueNames()) {
    DWORD type = 0;
    DWORD size = 0;
    // Only numbers are thresholds; a text stored by hand is not taken for 0.
    if (RegQueryValueExW(key.getHandle(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_DWORD) {
      continue;
    }
    thresholds[name] = static_cast<int32_t>(key.getDWORDValue(name, 0));
  }
  return thresholds;
}

bool MonitorRegistry::showDNSWarning() const { return readBool(L"SuppressDNSWarning", false); }

void MonitorRegistry::setShowDNSWarning(bool suppressed) { stageDWORD(L"SuppressDNSWarning", suppressed ? 1 : 0); }

bool MonitorRegistry::showTextLogConfig() const { return readBool(L"ShowTextLogConfig", false); }

std::wstring MonitorRegistry::getCurrentServer() const { return readString(L"CurrentServer", L"localhost"); }
