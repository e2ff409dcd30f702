// The server section's values and their defaults.
#include "family/qelregistry/ServerRegistry.h"

#include <string>

#include "family/qelplatform/RegistryKey.h"
#include "family/qelregistry/QELRegistryRoot.h"
#include "platform/win/NameChars.h"

// The machine-wide hive: every service and library on the machine reads the same values, whoever
// runs it.
ServerRegistry::ServerRegistry() : RegistryBase(qelreg::kServerSection, HKEY_LOCAL_MACHINE) {}

int32_t ServerRegistry::getMimeLetterMaxDepth() const {
  return static_cast<int32_t>(readDWORD(L"MimeLetterMaxDepth", 10));
}

bool ServerRegistry::isDecompressionEnabled() const { return readBool(L"DecompressionEnabled", true); }

int32_t ServerRegistry::getMaxFilesToDecompress() const {
  return static_cast<int32_t>(readDWORD(L"MaxFilesToDecompress", 1000));
}

uint32_t ServerRegistry::getMaxBytesToDecompress() const {
  return static_cast<uint32_t>(readDWORD(L"MaxBytesToDecompress", 512000000));
}

uint32_t ServerRegistry::getDecompressCpuSeconds() const {
  return static_cast<uint32_t>(readDWORD(L"DecompressCpuSeconds", 30));
}

// Asked for every message. readBool serves a repeat call on the same thread from its kept answers
// while the registry's version is unchanged, so the key is not opened each time.
bool ServerRegistry::isDoNotMarkAsProcessedEnabled() const { return readBool(L"DoNotMarkAsProcessed", false); }

bool ServerRegistry::isBidiDecodingDisabled() const { return readBool(L"BidiDecodingDisabled", false); }

std::vector<BoolRegistryBinding> ServerRegistry::getEncodingViewsArray() const {
  // The subkey sits directly under this section, on the same hive.
  const std::wstring path = subKeyPath(qelreg::kEncodingViewsSubKey);
  RegistryKey key(path, getHive());
  std::vector<BoolRegistryBinding> views;
  // A missing subkey is not an error: it simply means no character set is switched on, so the list
  // is empty.
  if (!key.open(KEY_READ)) return views;
  // Only value names are taken here, with default false and this section's hive; neither the value
  // nor its type is read until a caller asks a binding.
  for (const std::wstring& name : key.getValueNames()) views.emplace_back(path, name, false, getHive());
  return views;
}

int32_t ServerRegistry::getLDAPCacheTimeout() const {
  return static_cast<int32_t>(readDWORD(L"LDAPCacheTimeout", 60));
}

int32_t ServerRegistry::getWebPort() const { return static_cast<int32_t>(readDWORD(L"WebPort", 8080)); }

std::wstring ServerRegistry::getMessageAdminPath() const { return readString(L"MessageAdminPath", L""); }

std::wstring ServerRegistry::getRulesAdminPath() const { return readString(L"RulesAdminPath", L""); }

std::wstring ServerRegistry::getQueueViewPath() const { return readString(L"QueueViewPath", L""); }

std::wstring ServerRegistry::getSchedulerAdminPath() const { return readString(L"SchedulerAdminPath", L""); }

// A new object on each call; it is given nothing from this section, so where it reads its values
// is settled by its own constructor.
LDAPRegistry ServerRegistry::getLDAPRegistry() const { return LDAPRegistry(); }

// The returned pointer points into `bindings` and stays valid only while that vector lives and is
// not changed.
const BoolRegistryBinding* FindRegistryBinding(const std::vector<BoolRegistryBinding>& bindings,
                                               const std::wstring& name) {
  for (const BoolRegistryBinding& binding : bindings) {
    // A linear scan where the first match wins; two stored names that differ only in case can
    // never both be found.
    if (namechars::EqualNoCase(binding.getName(), name)) return &binding;
  }
  return nullptr;
}
