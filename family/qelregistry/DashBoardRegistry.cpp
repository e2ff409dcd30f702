// The dashboard section's value and its default.
#include "family/qelregistry/DashBoardRegistry.h"

#include "family/qelregistry/QELRegistryRoot.h"

// The section is read under HKEY_LOCAL_MACHINE.
DashBoardRegistry::DashBoardRegistry() : RegistryBase(qelreg::kDashboardSection, HKEY_LOCAL_MACHINE) {}

int32_t DashBoardRegistry::getConnectionRenewTimer() const {
  const uint32_t seconds = readDWORD(L"ConnectionRenewTimer", 60);
  // A stored 0 or any value above INT32_MAX falls back to 60, so the cast can never overflow. For
  // example, 0xFFFFFFFF gives 60 and 300 stays 300.
  return seconds == 0 || seconds > INT32_MAX ? 60 : static_cast<int32_t>(seconds);
}

std::wstring DashBoardRegistry::getQueueAddressPrefix() const { return readString(L"QueueAddressPrefix", L"/queue/"); }

std::wstring DashBoardRegistry::getTopicAddressPrefix() const { return readString(L"TopicAddressPrefix", L"/topic/"); }
