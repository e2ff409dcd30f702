// Reading a certificate's details with OpenSSL.
#include "family/certstore/CCertificateDetail.h"

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <string>

#include "family/certstore/CertFiles.h"
#include "family/certstore/OpenSslHandles.h"

namespace {

// Indexed by struct tm's tm_mon (0 for January) in FormatDate.
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string NameText(const X509_NAME* name) {
  certstore::BioPtr bio(BIO_new(BIO_s_mem()));
  // Any failure to create the BIO or print the name yields an empty string rather than an error.
  if (!bio || X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253) < 0) return std::string();
  char* data = nullptr;
  // The memory BIO's data is not terminated, so the length is passed explicitly.
  const long length = BIO_get_mem_data(bio.get(), &data);
  return length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
}

std::string CommonName(const X509_NAME* name) {
  // Starting the search at -1 finds the first CN entry; any later ones are ignored.
  const int index = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
  if (index < 0) return std::string();
  const ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
  unsigned char* utf8 = nullptr;
  // Converted to UTF-8 whatever the entry's string type; the buffer OpenSSL allocates is freed
  // after copying.
  const int length = ASN1_STRING_to_UTF8(&utf8, data);
  if (length < 0) return std::string();
  std::string text(reinterpret_cast<char*>(utf8), static_cast<size_t>(length));
  OPENSSL_free(utf8);
  return text;
}

bool TimeOf(const ASN1_TIME* asn1, time_t& out) {
  struct tm broken {};
  if (asn1 == nullptr || ASN1_TIME_to_tm(asn1, &broken) != 1) return false;
  // timegm reads the broken-down time as UTC, so the local time zone cannot shift the dates.
  out = timegm(&broken);
  return true;
}

std::string Hex(const unsigned char* bytes, unsigned length, bool upper) {
  std::string text;
  // Two hex digits plus the terminator snprintf writes.
  char pair[3];
  for (unsigned i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, upper ? "%02X" : "%02x", bytes[i]);
    text += pair;
  }
  return text;
}

std::string Fingerprint(X509* certificate, const EVP_MD* digest) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (X509_digest(certificate, digest, md, &length) != 1) return std::string();
  // Lower case without separators; a 20-byte SHA-1 digest gives 40 characters.
  return Hex(md, length, false);
}

std::string Serial(X509* certificate) {
  BIGNUM* number = ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate), nullptr);
  if (number == nullptr) return std::string();
  // BN_bn2hex gives upper-case hex; its buffer is freed after the copy.
  char* hex = BN_bn2hex(number);
  std::string text = hex != nullptr ? hex : "";
  OPENSSL_free(hex);
  BN_free(number);
  return text;
}

}  // namespace

CCertificateDetail::CCertificateDetail() : m_tNotBefore(0), m_tNotAfter(0), m_bCA(false) {}

bool CCertificateDetail::Read(X509* certificate) {
  *this = CCertificateDetail();
  if (certificate == nullptr) return false;
  // Filled in a separate object and copied in only at the end, so a date failure cannot leave half
  // a detail.
  CCertificateDetail detail;
  if (!TimeOf(X509_get0_notBefore(certificate), detail.m_tNotBefore) ||
      !TimeOf(X509_get0_notAfter(certificate), detail.m_tNotAfter)) {
    return false;
  }
  detail.m_strSubject = NameText(X509_get_subject_name(certificate));
  detail.m_strIssuer = NameText(X509_get_issuer_name(certificate));
  detail.m_strCommonName = CommonName(X509_get_subject_name(certificate));
  detail.m_strIssuerCommonName = CommonName(X509_get_issuer_name(certificate));
  int aliasLength = 0;
  // The friendly name comes as bytes with a length, not as a terminated string.
  const unsigned char* alias = X509_alias_get0(certificate, &aliasLength);
  if (alias != nullptr && aliasLength > 0) detail.m_strAlias.assign(reinterpret_cast<const char*>(alias), aliasLength);
  detail.m_strSerial = Serial(certificate);
  detail.m_strSHA1 = Fingerprint(certificate, EVP_sha1());
  detail.m_strSHA256 = Fingerprint(certificate, EVP_sha256());
  // X509_check_ca returns nonzero for each kind of CA it recognises, so any of them counts.
  detail.m_bCA = X509_check_ca(certificate) != 0;
  *this = detail;
  return true;
}

bool CCertificateDetail::ReadPEMFile(const std::string& path) {
  std::string text;
  // Read(nullptr) resets the detail and returns false, so an unreadable file looks like an absent
  // certificate.
  if (!certstore::ReadWholeFile(path, text)) return Read(nullptr);
  std::vector<certstore::X509Ptr> certificates = certstore::ReadPemCertificates(text);
  // Only the first certificate is read; in the chains WritePair writes, that is the new
  // certificate, with the authority after it.
  return Read(certificates.empty() ? nullptr : certificates.front().get());
}

std::string CCertificateDetail::FormatDate(time_t when) {
  struct tm broken {};
  // gmtime_r keeps the output in UTC, matching the "GMT" suffix.
  gmtime_r(&when, &broken);
  char text[48];
  // %2d pads the day with a blank: time 0 formats as "Jan  1 00:00:00 1970 GMT".
  std::snprintf(text, sizeof text, "%s %2d %02d:%02d:%02d %d GMT", kMonths[broken.tm_mon], broken.tm_mday,
                broken.tm_hour, broken.tm_min, broken.tm_sec, broken.tm_year + 1900);
  return text;
}

std::string CCertificateDetail::FormatDetailText() const {
  // Only serial, issuer, dates, subject and SHA-1 are written; common names, alias and SHA-256
  // stay out.
  std::string text = "Certificate:\n";
  text += "    Serial Number: " + m_strSerial + "\n";
  text += "    Issuer: " + m_strIssuer + "\n";
  text += "    Validity\n";
  text += "        Not Before: " + FormatDate(m_tNotBefore) + "\n";
  text += "        Not After : " + FormatDate(m_tNotAfter) + "\n";
  text += "    Subject: " + m_strSubject + "\n";
  text += "    SHA1 Fingerprint: " + m_strSHA1 + "\n";
  return text;
}
