// What the gateway shows and checks of one certificate: subject, issuer, validity dates, serial number and
// fingerprints, read from an X.509 certificate. Also the text of the detail file ("certdetail.txt") whose
// "Not Before:" and "Not After :" lines carry the dates in OpenSSL's layout ("Jan  5 12:00:00 2026 GMT").
#pragma once

#include <openssl/types.h>

#include <ctime>
#include <string>

class CCertificateDetail {
 public:
  CCertificateDetail();

  // False (and the detail left empty) when the certificate is null or its dates cannot be read.
  bool Read(X509* certificate);
  // The first certificate of a PEM file.
  bool ReadPEMFile(const std::string& path);

  const std::string& GetSubject() const { return m_strSubject; }  // RFC 2253 form: "CN=mx,O=Example"
  const std::string& GetIssuer() const { return m_strIssuer; }
  // The subject's common name; empty when it has none.
  const std::string& GetCommonName() const { return m_strCommonName; }
  const std::string& GetIssuerCommonName() const { return m_strIssuerCommonName; }
  // The friendly name a PKCS#12 file gave the certificate (UTF-8); empty when none.
  const std::string& GetAlias() const { return m_strAlias; }
  time_t GetNotBefore() const { return m_tNotBefore; }  // UTC
  time_t GetNotAfter() const { return m_tNotAfter; }
  const std::string& GetSerialNumber() const { return m_strSerial; }  // upper-case hex
  // Lower-case hex without separators; the SHA-1 one is the certificate's identifier in the store.
  const std::string& GetSHA1Fingerprint() const { return m_strSHA1; }
  const std::string& GetSHA256Fingerprint() const { return m_strSHA256; }
  bool IsSelfIssued() const { return m_strSubject == m_strIssuer; }
  bool IsCA() const { return m_bCA; }
  // Usable at `now`: not before its start, not after its end.
  bool IsValidAt(time_t now) const { return m_tNotBefore <= now && now <= m_tNotAfter; }

  // The detail file's text: subject, issuer, the two date lines and the fingerprint.
  std::string FormatDetailText() const;
  // "Jan  5 12:00:00 2026 GMT" (the day padded with a blank, as OpenSSL prints it).
  static std::string FormatDate(time_t when);

 private:
  std::string m_strSubject;
  std::string m_strIssuer;
  std::string m_strCommonName;
  std::string m_strIssuerCommonName;
  std::string m_strAlias;
  time_t m_tNotBefore;
  time_t m_tNotAfter;
  std::string m_strSerial;
  std::string m_strSHA1;
  std::string m_strSHA256;
  bool m_bCA;
};
