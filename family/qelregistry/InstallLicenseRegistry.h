// The installation section: where the product is installed, where its resource bundles are, and the
// product version text.
#pragma once

#include <string>

#include "family/qelregistry/RegistryBase.h"

class InstallLicenseRegistry : public RegistryBase {
 public:
  InstallLicenseRegistry();

  // "InstallPath"; default (and when stored empty) the installation root.
  std::wstring getInstallPath() const;
  // "ResourceOnlyDLLPath": the folder that holds the resource bundles; default (and when stored empty)
  // the root's "resources" folder.
  std::wstring getResourceOnlyDLLFolder() const;
  // "ProductVersion"; default "7.3.0.01181".
  std::wstring getProductVersion() const;
};
