// Makes keys and certificates for the gateway's TLS: an RSA key, a self-signed certificate or one signed
// by a certificate authority, written as PEM files; and the detail file "certdetail.txt" with the dates of
// the PEM certificate in use, which the receive service's expiry check reads.
//
// Every object made here belongs to the caller (owning handles of OpenSslHandles.h).
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "family/certstore/OpenSslHandles.h"

class CCertificateGenerator {
 public:
  // What a new certificate says of itself.
  struct Request {
    std::string commonName;
    std::string organisation;         // optional
    std::vector<std::string> dnsNames;  // subjectAltName; the common name when empty
    time_t notBefore = 0;             // UTC; 0: now
    time_t notAfter = 0;              // UTC; 0: a year after notBefore
    bool certificateAuthority = false;
  };

  CCertificateGenerator();

  // The folder of the detail file: "<installation root>/certs/".
  static std::string GetApplicationDirectory();
  void SetOutputDirectory(const std::string& folder) { m_strOutputDirectory = folder; }
  void SetCertificateDirectory(const std::string& folder) { m_strCertificateDirectory = folder; }
  // The PEM certificate whose details are written; a plain name is taken in the certificate directory.
  void SetCertificateFile(const std::string& name) { m_strCertificateFile = name; }
  // Writes "certdetail.txt" in the output directory from the certificate file; false when the certificate
  // cannot be read or the file cannot be written.
  bool GenPEMCertificateDetailFile();

  // An RSA key of `bits` (2048 or more: OpenSSL's default security level refuses less).
  static certstore::PKeyPtr GenerateKey(int bits = 2048);
  // Signed by `issuerKey` under `issuer`'s name, or self-signed when `issuer` is null.
  static certstore::X509Ptr CreateCertificate(const Request& request, EVP_PKEY* subjectKey, X509* issuer,
                                              EVP_PKEY* issuerKey);
  // A key and a self-signed certificate as two PEM files.
  bool GenerateSelfSigned(const Request& request, const std::string& certificateFile, const std::string& keyFile);
  // A key and a certificate signed by the authority in caCertificateFile/caKeyFile; the certificate file
  // holds the new certificate followed by the authority's.
  bool GenerateSigned(const Request& request, const std::string& caCertificateFile, const std::string& caKeyFile,
                      const std::string& certificateFile, const std::string& keyFile);

  const std::string& GetLastErrorText() const { return m_strLastError; }

 private:
  bool Fail(const std::string& text);
  bool WritePair(X509* certificate, X509* issuer, EVP_PKEY* key, const std::string& certificateFile,
                 const std::string& keyFile);

  std::string m_strOutputDirectory;
  std::string m_strCertificateDirectory;
  std::string m_strCertificateFile;
  std::string m_strLastError;
};
