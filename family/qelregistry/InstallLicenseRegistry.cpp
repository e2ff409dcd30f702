// The installation section's values and their defaults.
#include "family/qelregistry/InstallLicenseRegistry.h"

#include "family/qelregistry/QELRegistryRoot.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"

// The section is read under HKEY_LOCAL_MACHINE.
InstallLicenseRegistry::InstallLicenseRegistry() : RegistryBase(qelreg::kInstallSection, HKEY_LOCAL_MACHINE) {}

std::wstring InstallLicenseRegistry::getInstallPath() const {
  const std::wstring value = readString(L"InstallPath", std::wstring());
  // A stored empty text is treated the same as a missing value, and the UTF-8 installation root is
  // converted to wide text.
  return value.empty() ? amwin::FromUtf8(amwin::InstallRoot()) : value;
}

std::wstring InstallLicenseRegistry::getResourceOnlyDLLFolder() const {
  const std::wstring value = readString(L"ResourceOnlyDLLPath", std::wstring());
  // As with the install path, empty falls back, here to the root's "resources" folder.
  return value.empty() ? amwin::FromUtf8(amwin::RootFolder("resources")) : value;
}

std::wstring InstallLicenseRegistry::getProductVersion() const {
  // Only a missing value gets this default text.
  return readString(L"ProductVersion", L"7.3.0.01181");
}
