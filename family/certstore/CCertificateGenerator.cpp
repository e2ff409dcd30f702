// Key and certificate generation over OpenSSL 3.
#include "family/certstore/CCertificateGenerator.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include "family/certstore/CCertificateDetail.h"
#include "family/certstore/CertFiles.h"
#include "platform/win/InstallRoot.h"

namespace {

constexpr time_t kOneYear = 365 * 24 * 3600;

bool AddNameEntry(X509_NAME* name, const char* field, const std::string& value) {
  if (value.empty()) return true;
  return X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(value.c_str()),
                                    -1, -1, 0) == 1;
}

bool AddExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer != nullptr ? issuer : certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  if (extension == nullptr) return false;
  const bool ok = X509_add_ext(certificate, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return ok;
}

bool RandomSerial(X509* certificate) {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
  bytes[0] &= 0x7F;  // positive
  bytes[0] |= 0x01;  // and never zero
  BIGNUM* number = BN_bin2bn(bytes, sizeof bytes, nullptr);
  if (number == nullptr) return false;
  const bool ok = BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate)) != nullptr;
  BN_free(number);
  return ok;
}

bool SetNames(const CCertificateGenerator::Request& request, X509* certificate, X509* issuer) {
  X509_NAME* subject = X509_get_subject_name(certificate);
  if (!AddNameEntry(subject, "O", request.organisation) || !AddNameEntry(subject, "CN", request.commonName)) return false;
  return X509_set_issuer_name(certificate, issuer != nullptr ? X509_get_subject_name(issuer) : subject) == 1;
}

bool SetExtensions(const CCertificateGenerator::Request& request, X509* certificate, X509* issuer) {
  bool ok = AddExtension(certificate, issuer, NID_subject_key_identifier, "hash");
  if (issuer != nullptr || request.certificateAuthority) {
    ok = ok && AddExtension(certificate, issuer, NID_authority_key_identifier, "keyid:always");
  }
  if (request.certificateAuthority) {
    ok = ok && AddExtension(certificate, issuer, NID_basic_constraints, "critical,CA:TRUE");
    ok = ok && AddExtension(certificate, issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
    return ok;
  }
  ok = ok && AddExtension(certificate, issuer, NID_basic_constraints, "CA:FALSE");
  ok = ok && AddExtension(certificate, issuer, NID_ext_key_usage, "serverAuth,clientAuth");
  std::string names;
  for (const std::string& dns : request.dnsNames.empty() ? std::vector<std::string>{request.commonName}
                                                          : request.dnsNames) {
    if (dns.empty()) continue;
    names += (names.empty() ? "DNS:" : ",DNS:") + dns;
  }
  if (!names.empty()) ok = ok && AddExtension(certificate, issuer, NID_subject_alt_name, names);
  return ok;
}

}  // namespace

CCertificateGenerator::CCertificateGenerator()
    : m_strOutputDirectory(GetApplicationDirectory()),
      m_strCertificateDirectory(GetApplicationDirectory()),
      m_strCertificateFile("mycert.pem") {}

std::string CCertificateGenerator::GetApplicationDirectory() { return amwin::InstallRoot() + "/certs/"; }

bool CCertificateGenerator::Fail(const std::string& text) {
  const std::string reason = certstore::TakeOpenSslError();
  m_strLastError = reason.empty() ? text : text + ": " + reason;
  return false;
}

bool CCertificateGenerator::GenPEMCertificateDetailFile() {
  const std::string certificate = certstore::JoinPath(m_strCertificateDirectory, m_strCertificateFile);
  CCertificateDetail detail;
  if (!detail.ReadPEMFile(certificate)) return Fail("cannot read the certificate " + certificate);
  const std::string path = certstore::JoinPath(m_strOutputDirectory, "certdetail.txt");
  if (!certstore::WriteFileAtomically(path, detail.FormatDetailText(), 0644)) return Fail("cannot write " + path);
  return true;
}

certstore::PKeyPtr CCertificateGenerator::GenerateKey(int bits) {
  return certstore::PKeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits)));
}

certstore::X509Ptr CCertificateGenerator::CreateCertificate(const Request& request, EVP_PKEY* subjectKey, X509* issuer,
                                                            EVP_PKEY* issuerKey) {
  if (subjectKey == nullptr || (issuer != nullptr && issuerKey == nullptr)) return nullptr;
  certstore::X509Ptr certificate(X509_new());
  if (!certificate) return nullptr;
  const time_t notBefore = request.notBefore != 0 ? request.notBefore : time(nullptr);
  const time_t notAfter = request.notAfter != 0 ? request.notAfter : notBefore + kOneYear;
  X509* x = certificate.get();
  bool ok = X509_set_version(x, 2) == 1 && RandomSerial(x) && SetNames(request, x, issuer) &&
            ASN1_TIME_set(X509_getm_notBefore(x), notBefore) != nullptr &&
            ASN1_TIME_set(X509_getm_notAfter(x), notAfter) != nullptr && X509_set_pubkey(x, subjectKey) == 1 &&
            SetExtensions(request, x, issuer);
  ok = ok && X509_sign(x, issuer != nullptr ? issuerKey : subjectKey, EVP_sha256()) > 0;
  if (!ok) return nullptr;
  return certificate;
}

bool CCertificateGenerator::WritePair(X509* certificate, X509* issuer, EVP_PKEY* key,
                                      const std::string& certificateFile, const std::string& keyFile) {
  std::string chain = certstore::ToPem(certificate);
  if (issuer != nullptr) chain += certstore::ToPem(issuer);
  if (!certstore::WriteFileAtomically(keyFile, certstore::ToPem(key), 0600)) return Fail("cannot write " + keyFile);
  if (!certstore::WriteFileAtomically(certificateFile, chain, 0644)) return Fail("cannot write " + certificateFile);
  return true;
}

bool CCertificateGenerator::GenerateSelfSigned(const Request& request, const std::string& certificateFile,
                                               const std::string& keyFile) {
  certstore::PKeyPtr key = GenerateKey();
  if (!key) return Fail("cannot generate a key");
  certstore::X509Ptr certificate = CreateCertificate(request, key.get(), nullptr, nullptr);
  if (!certificate) return Fail("cannot make the certificate");
  return WritePair(certificate.get(), nullptr, key.get(), certificateFile, keyFile);
}

bool CCertificateGenerator::GenerateSigned(const Request& request, const std::string& caCertificateFile,
                                           const std::string& caKeyFile, const std::string& certificateFile,
                                           const std::string& keyFile) {
  std::string caPem;
  std::string caKeyPem;
  if (!certstore::ReadWholeFile(caCertificateFile, caPem)) return Fail("cannot read " + caCertificateFile);
  if (!certstore::ReadWholeFile(caKeyFile, caKeyPem)) return Fail("cannot read " + caKeyFile);
  std::vector<certstore::X509Ptr> authority = certstore::ReadPemCertificates(caPem);
  certstore::PKeyPtr authorityKey = certstore::ReadPemPrivateKey(caKeyPem);
  if (authority.empty()) return Fail("no certificate in " + caCertificateFile);
  if (!authorityKey) return Fail("no private key in " + caKeyFile);
  if (X509_check_private_key(authority.front().get(), authorityKey.get()) != 1) {
    return Fail("the authority's key does not match its certificate");
  }
  certstore::PKeyPtr key = GenerateKey();
  if (!key) return Fail("cannot generate a key");
  certstore::X509Ptr certificate =
      CreateCertificate(request, key.get(), authority.front().get(), authorityKey.get());
  if (!certificate) return Fail("cannot make the certificate");
  return WritePair(certificate.get(), authority.front().get(), key.get(), certificateFile, keyFile);
}
