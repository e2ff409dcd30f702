// Makes keys and certificates for the gateway's TLS: an RSA key, a self-signed certificate or one signed
// by a certificate authority, written as PEM files; and the detail file "certdetail.txt" with the dates of
// the PEM certificate in use, which the receive service's expiry check reads.
//
// The generation form's operations: from the subject texts and key strength set beforehand, a signing
// request (PEM ".csr" or DER ".der") or a self-signed certificate (PEM ".crt" or PKCS#12 ".p12" without a
// password), with its key (".key", PKCS#8 PEM), into the output directory. The files are named after the
// common name cut to [A-Za-z0-9._-] and never replace a file: "-2", "-3" and up are added to the name until
// none of the operation's files exists. Keys and the PKCS#12 file are 0600. A signing request's key is also
// kept as the pending request's key in the certificate directory, where the certificate the authority
// sends back is matched with it. Keys below 2048 bits and a country that is not two letters are refused.
//
// Every object made here belongs to the caller (owning handles of OpenSslHandles.h).
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>
#include <vector>

#include "family/certstore/OpenSslHandles.h"

class CCertificateGenerator {
 public:
  // What a new certificate says of itself.
  struct Request {
    std::string commonName;
    std::string organisation;         // optional, as the fields below (all UTF-8)
    std::string country;              // two letters
    std::string province;
    std::string town;
    std::string organisationUnit;
    std::string email;
    std::vector<std::string> dnsNames;  // subjectAltName; the common name when empty
    time_t notBefore = 0;             // UTC; 0: now
    time_t notAfter = 0;              // UTC; 0: a year after notBefore
    bool certificateAuthority = false;
  };

  CCertificateGenerator();

  // The folder of the detail file: "<installation root>/run/". The service writes the file as it runs, so it
  // lives among the service account's state, not among the certificates, which are root's.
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

  // The generation form's inputs. The key strength is a number of bits as text ("2048").
  void SetKeyStrength(const std::wstring& bits);
  void SetCommonName(const std::wstring& text);
  void SetCountry(const std::wstring& text);
  void SetProvince(const std::wstring& text);
  void SetTown(const std::wstring& text);
  void SetOrgName(const std::wstring& text);
  void SetOrgUnit(const std::wstring& text);
  void SetContactEmail(const std::wstring& text);
  bool GenPEMCertificateSigningRequest();
  bool GenPKCS10CertificateSigningRequest();
  bool GenPEMSelfSignedCertificate();
  bool GenPKCS12SelfSignedCertificate();
  // The files the last successful operation wrote, the main one first.
  const std::vector<std::string>& GetWrittenFiles() const { return m_Written; }
  // The key of the pending signing request, in the certificate directory.
  std::string GetPendingKeyPath() const;
  static constexpr const char* PENDING_KEY_FILE = "pending-request.key";
  // The file name stem a common name gives: only [A-Za-z0-9._-] kept; "certificate" when nothing is left.
  static std::string FileStem(const std::string& commonName);

  const std::string& GetLastErrorText() const { return m_strLastError; }

 private:
  bool Fail(const std::string& text);
  // One output file of a generation: its extension, content and mode.
  struct Output {
    const char* extension;
    std::string bytes;
    mode_t mode;
  };
  bool CheckInputs();
  bool GenerateRequest(bool pem);
  bool GenerateSelfSignedOutput(bool pkcs12);
  // Writes all outputs under the first free stem, none replacing a file.
  bool WriteOutputs(const std::vector<Output>& outputs);
  bool WritePair(X509* certificate, X509* issuer, EVP_PKEY* key, const std::string& certificateFile,
                 const std::string& keyFile);

  std::string m_strOutputDirectory;
  std::string m_strCertificateDirectory;
  std::string m_strCertificateFile;
  std::string m_strLastError;
  Request m_Subject;
  int m_nKeyBits = 2048;
  std::vector<std::string> m_Written;
};
