// The key the service serves; see ServedKey.h.
#include "family/certstore/ServedKey.h"

#include <climits>
#include <cstdlib>
#include <memory>

#include "family/certstore/CCertificateManagementData.h"
#include "family/certstore/amcertdesk.h"
#include "family/propstore/DataManager.h"
#include "family/qelregistry/ConfigConnection.h"
#include "family/qelregistry/SMTPRegistry.h"
#include "platform/win/Utf8.h"

namespace certstore {

namespace {

// The folder resolved and the file's own name: two paths to the same name compare equal.
std::string Canonical(const std::string& path) {
  // Only the folder is resolved, not the final name: "/a/../b/k.pem" becomes "/b/k.pem" when those
  // folders exist; a path with no slash, or one whose folder does not resolve, is returned as
  // given.
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return path;
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  char resolved[PATH_MAX];
  if (::realpath(folder.c_str(), resolved) == nullptr) return path;
  return std::string(resolved) + path.substr(slash);
}

// The configuration store's data, loaded; null when it cannot be.
std::unique_ptr<DataManager> LoadedStore() {
  auto dataManager = std::make_unique<DataManager>(false);
  const std::wstring source = GetConfigConnectionString();
  // A zero result means the store did not load, and the caller then sees no installed key.
  if (dataManager->LoadConfigData(source.c_str(), L"[ConfigData]", L"[ConfigDataMap]", 270) == 0) return nullptr;
  return dataManager;
}

std::string InstalledCertificateKey() {
  const std::unique_ptr<DataManager> dataManager = LoadedStore();
  if (dataManager == nullptr) return {};
  CCertificateManagementData certificates;
  certificates.readConfigData(dataManager.get());
  // The identifier must pass amcertdesk::IsIdentifier before it is turned into a key path;
  // otherwise no key is named.
  if (!certificates.IsCertificateInstalled() || !amcertdesk::IsIdentifier(certificates.GetCertificateIDString()))
    return {};
  return amcertdesk().KeyPath(certificates.GetCertificateIDString());
}

}  // namespace

std::string ServedKeyPath() {
  SMTPRegistry registry;
  // A permanent certificate in the registry takes precedence: its private key file is the served
  // key, whatever the store records as installed.
  if (registry.usePermanentCertificate()) return amwin::ToUtf8(registry.getPEMCertificatePrivateKeyFile());
  return InstalledCertificateKey();
}

bool IsServedKey(const std::string& path) {
  const std::string served = ServedKeyPath();
  // An empty served path never matches, so with no served key no path, not even an empty one,
  // counts as the served key.
  return !served.empty() && Canonical(served) == Canonical(path);
}

}  // namespace certstore
