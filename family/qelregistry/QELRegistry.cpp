// The machine-wide paths of the registry root, and resource-only library names mapped to their bundles.
#include "family/qelregistry/QELRegistry.h"

#include "family/qelregistry/QELRegistryRoot.h"
#include "platform/resources/ResourceBundle.h"
#include "platform/win/Utf8.h"

// The key path is a constant and does not read the registry.
std::wstring QELRegistry::getRootKeyPath() { return qelreg::kRoot; }

// Each call builds a new section object, so the value is read at the time of the call.
std::wstring QELRegistry::getInstallPath() { return InstallLicenseRegistry().getInstallPath(); }

std::wstring QELRegistry::getResourceOnlyDLLPath() { return InstallLicenseRegistry().getResourceOnlyDLLFolder(); }

// The folder is converted to UTF-8 for the bundle lookup, and the folder found for the library is
// converted back to wide text.
std::wstring QELRegistry::getResourceOnlyDLLPath(const std::wstring& libraryName) {
  const std::string folder = amwin::ToUtf8(getResourceOnlyDLLPath());
  return amwin::FromUtf8(amres::ResourceBundle::FolderForLibrary(libraryName, folder));
}

// The product version comes from the installation section, with that section's default when the
// value is missing.
std::wstring QELRegistry::getProductVersion() { return InstallLicenseRegistry().getProductVersion(); }
