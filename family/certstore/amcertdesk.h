// The certificate store: a folder (by default "<installation root>/certs") holding each installed
// certificate as "<id>.pem" (its chain, the certificate first) and "<id>.key" (its private key, PKCS#8,
// mode 0600). The identifier of a certificate is its SHA-1 fingerprint in lower-case hex. Certificates come
// in as PEM texts or files, or as PKCS#12 (.pfx) files, always with their key; the receive service takes
// them out as DER for its TLS context. A PKCS#12 file's friendly name for the certificate is kept beside
// them as "<id>.name". The key is written first and the chain last, each replacing its file atomically, so
// a certificate counts as installed only once its key is in place.
#pragma once

#include <string>
#include <vector>

#include "family/certstore/CCertificateDetail.h"
#include "family/certstore/OpenSslHandles.h"

class amcertdesk {
 public:
  amcertdesk();
  explicit amcertdesk(const std::string& folder);

  const std::string& GetFolder() const { return m_strFolder; }
  // Whether `id` has the form of an identifier (40 lower-case hex digits); nothing else names a file here.
  static bool IsIdentifier(const std::string& id);

  // With `servable`, installs refuse what TLS cannot serve: an expired certificate, a key below 2048 bits
  // (or its strength in other key types). Off by default.
  void SetServableOnly(bool servable) { m_bServableOnly = servable; }

  // Installs a chain (the certificate first) with its key; false when the key does not match the
  // certificate or the files cannot be written. `id` receives the certificate's identifier.
  bool InstallPEM(const std::string& chainPem, const std::string& keyPem, std::string& id);
  bool ImportPEMFiles(const std::string& certificateFile, const std::string& keyFile, std::string& id);
  // A PKCS#12 file with its key and certificate (and any authorities); older files enciphered with RC2 or
  // 3DES are read too.
  bool ImportPKCS12(const std::string& file, const std::string& password, std::string& id);
  // A PKCS#12 file of an installed certificate, its chain and key, enciphered with `password`.
  bool ExportPKCS12(const std::string& id, const std::string& password, const std::string& file);
  bool Remove(const std::string& id);
  // Identifiers of the installed certificates, sorted.
  std::vector<std::string> List() const;
  bool IsInstalled(const std::string& id) const;

  bool GetDetail(const std::string& id, CCertificateDetail& detail);
  // The PKCS#12 friendly name it came with, else its common name; empty when not installed.
  std::string GetFriendlyName(const std::string& id);
  bool GetCertificateChain_ASN1(const std::string& id, certstore::DerChain& chain);
  bool GetPrivateKey_ASN1(const std::string& id, std::vector<unsigned char>& key);
  // Why the last call failed.
  const std::string& GetLastErrorText() const { return m_strLastError; }

  std::string ChainPath(const std::string& id) const;
  std::string KeyPath(const std::string& id) const;
  std::string NamePath(const std::string& id) const;

 private:
  bool Fail(const std::string& text);
  // Reads a file the user chose to import; false (with the reason as the error) for a FIFO, device or folder.
  bool ReadImport(const std::string& file, std::string& bytes);
  bool Install(const std::vector<certstore::X509Ptr>& chain, EVP_PKEY* key, std::string& id);
  bool CheckServable(const CCertificateDetail& detail, EVP_PKEY* key);
  bool LoadChain(const std::string& id, std::vector<certstore::X509Ptr>& chain);
  certstore::PKeyPtr LoadKey(const std::string& id);

  std::string m_strFolder;
  std::string m_strLastError;
  bool m_bServableOnly = false;
};
