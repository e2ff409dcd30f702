// The certificate manager's actions, shared by its commands and its window: import a PEM chain with its
// key or a PKCS#12 file, install the certificate that answers the pending signing request, and after each
// change hand the new certificate-management state to the console page (CertificateStateChannel.h).
//
// Imports go through the store of the installation root with servable-only checks: a key that does not
// match, a wrong PKCS#12 password, an expired certificate and a key below 2048 bits are refused, and the
// store is then unchanged. A signing request is pending while certs/pending-request.key exists.
#pragma once

#include <string>

#include "family/certstore/CCertificateManagementData.h"
#include "family/certstore/amcertdesk.h"

class CCertDesk {
 public:
  // Over the store of the installation root, starting from `state` (the configuration's).
  explicit CCertDesk(const CCertificateManagementData& state);

  // The configuration's certificate state; none installed when the configuration cannot be read.
  static CCertificateManagementData ReadConfiguredState();

  // A PEM file with the chain, and the key's PEM file (the same file when it holds both).
  bool ImportPEM(const std::string& chainFile, const std::string& keyFile);
  bool ImportPKCS12(const std::string& file, const std::string& password);
  // A PEM chain whose certificate matches the pending request's key; the request is then done.
  bool InstallForPendingRequest(const std::string& chainFile);
  // Hands the current state to the console page.
  bool Publish();
  // Takes the pending request's state again from the store's folder (a request made beside the manager).
  void RefreshPending();

  const CCertificateManagementData& GetState() const { return m_State; }
  // The store's folder (<root>/certs), where the pending request's key is kept too.
  const std::string& GetFolder() const { return m_Store.GetFolder(); }
  std::string GetPendingKeyPath() const;
  const std::string& GetLastErrorText() const { return m_strLastError; }

 private:
  bool Installed(bool ok, const std::string& id);

  amcertdesk m_Store;
  CCertificateManagementData m_State;
  std::string m_strLastError;
};
