// Key and certificate generation over OpenSSL 3.
#include "family/certstore/CCertificateGenerator.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "family/certstore/CCertificateDetail.h"
#include "family/certstore/CertFiles.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"

namespace {

// A flat 365 days (31,536,000 s), ignoring leap days, used when the request gives no end date.
constexpr time_t kOneYear = 365 * 24 * 3600;
constexpr int kMinimumKeyBits = 2048;  // OpenSSL's default security level refuses less
// Upper bound accepted from the form; a larger value is treated like text that is not a number.
constexpr int kMaximumKeyBits = 16384;
// Bounds the name search in WriteOutputs to stem, stem-2, up to stem-999.
constexpr int kMaximumSuffix = 999;

// Whether a common name can stand as a DNS name in subjectAltName (IA5 text, no blanks).
bool IsDnsName(const std::string& name) {
  // Empty names are not DNS names; "*" is allowed so "*.example.com" passes, while "My Server"
  // fails on its blank.
  if (name.empty()) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '*';
    if (!ok) return false;
  }
  return true;
}

std::string RequestToPem(X509_REQ* request) {
  certstore::BioPtr bio(BIO_new(BIO_s_mem()));
  // A failed BIO or write gives an empty string, which GenerateRequest reports as an encoding
  // failure.
  if (!bio || PEM_write_bio_X509_REQ(bio.get(), request) != 1) return std::string();
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  return length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
}

std::string RequestToDer(X509_REQ* request) {
  unsigned char* der = nullptr;
  // i2d with a null buffer pointer allocates the buffer; the copy is taken before OPENSSL_free.
  const int length = i2d_X509_REQ(request, &der);
  if (length <= 0) return std::string();
  std::string bytes(reinterpret_cast<char*>(der), static_cast<size_t>(length));
  OPENSSL_free(der);
  return bytes;
}

// A PKCS#12 file under the empty password (the form asks none), its certificate named by the common name.
std::string ToPkcs12(X509* certificate, EVP_PKEY* key, const std::string& alias) {
  // The zero arguments leave OpenSSL's default algorithms and iteration counts; a null alias omits
  // the friendly name.
  certstore::Pkcs12Ptr pkcs12(
      PKCS12_create("", alias.empty() ? nullptr : alias.c_str(), key, certificate, nullptr, 0, 0, 0, 0, 0));
  if (!pkcs12) return std::string();
  unsigned char* der = nullptr;
  const int length = i2d_PKCS12(pkcs12.get(), &der);
  if (length <= 0) return std::string();
  std::string bytes(reinterpret_cast<char*>(der), static_cast<size_t>(length));
  OPENSSL_free(der);
  return bytes;
}

bool AddNameEntry(X509_NAME* name, const char* field, const std::string& value) {
  // Empty optional fields are skipped and count as success, so FillName fails only on an OpenSSL
  // error.
  if (value.empty()) return true;
  // The two -1 values take the length from the terminator and append the entry at the end of the
  // name.
  return X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(value.c_str()),
                                    -1, -1, 0) == 1;
}

bool AddExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // A null issuer makes the certificate its own issuer in the context, as a self-signed
  // certificate's extensions need.
  X509V3_set_ctx(&context, issuer != nullptr ? issuer : certificate, certificate, nullptr, nullptr, 0);
  // The value uses OpenSSL's configuration syntax, e.g. "critical,CA:TRUE"; text it cannot parse
  // makes this return null.
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  if (extension == nullptr) return false;
  const bool ok = X509_add_ext(certificate, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return ok;
}

bool RandomSerial(X509* certificate) {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
  // The top bit of the first byte is cleared so the DER INTEGER is positive, and its low bit set
  // so the 128-bit serial can never be zero.
  bytes[0] &= 0x7F;  // positive
  bytes[0] |= 0x01;  // and never zero
  BIGNUM* number = BN_bin2bn(bytes, sizeof bytes, nullptr);
  if (number == nullptr) return false;
  // Writes into the certificate's own serial field rather than allocating a new one.
  const bool ok = BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate)) != nullptr;
  BN_free(number);
  return ok;
}

bool FillName(const CCertificateGenerator::Request& request, X509_NAME* subject) {
  // Entries are added in this fixed order, which is their order in the subject; the first failure
  // stops the chain.
  return AddNameEntry(subject, "C", request.country) && AddNameEntry(subject, "ST", request.province) &&
         AddNameEntry(subject, "L", request.town) && AddNameEntry(subject, "O", request.organisation) &&
         AddNameEntry(subject, "OU", request.organisationUnit) && AddNameEntry(subject, "CN", request.commonName) &&
         AddNameEntry(subject, "emailAddress", request.email);
}

bool SetNames(const CCertificateGenerator::Request& request, X509* certificate, X509* issuer) {
  X509_NAME* subject = X509_get_subject_name(certificate);
  if (!FillName(request, subject)) return false;
  // A self-signed certificate (null issuer) gets its own subject as issuer.
  return X509_set_issuer_name(certificate, issuer != nullptr ? X509_get_subject_name(issuer) : subject) == 1;
}

bool SetExtensions(const CCertificateGenerator::Request& request, X509* certificate, X509* issuer) {
  // Every certificate gets a subject key identifier derived from its public key.
  bool ok = AddExtension(certificate, issuer, NID_subject_key_identifier, "hash");
  // An authority key identifier is added only when another issuer signs, or when the certificate
  // is an authority itself.
  if (issuer != nullptr || request.certificateAuthority) {
    ok = ok && AddExtension(certificate, issuer, NID_authority_key_identifier, "keyid:always");
  }
  if (request.certificateAuthority) {
    ok = ok && AddExtension(certificate, issuer, NID_basic_constraints, "critical,CA:TRUE");
    ok = ok && AddExtension(certificate, issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
    return ok;
  }
  // A self-signed server certificate is its own trust anchor, which GnuTLS accepts only from an authority
  // (as "openssl req -x509" makes it); one an authority signed is not one.
  ok = ok && AddExtension(certificate, issuer, NID_basic_constraints, issuer == nullptr ? "CA:TRUE" : "CA:FALSE");
  ok = ok && AddExtension(certificate, issuer, NID_ext_key_usage, "serverAuth,clientAuth");
  std::string names;
  // Example: dnsNames {"mx.example.com", "mail example"} gives "DNS:mx.example.com" only; with no
  // dnsNames and CN "mx", it gives "DNS:mx".
  for (const std::string& dns : request.dnsNames.empty() ? std::vector<std::string>{request.commonName}
                                                          : request.dnsNames) {
    if (!IsDnsName(dns)) continue;
    names += (names.empty() ? "DNS:" : ",DNS:") + dns;
  }
  // When no name passes IsDnsName, no subjectAltName is added at all.
  if (!names.empty()) ok = ok && AddExtension(certificate, issuer, NID_subject_alt_name, names);
  return ok;
}

}  // namespace

CCertificateGenerator::CCertificateGenerator()
    : m_strOutputDirectory(GetApplicationDirectory()),
      m_strCertificateDirectory(amwin::InstallRoot() + "/certs/"),
      m_strCertificateFile("mycert.pem") {}

std::string CCertificateGenerator::GetApplicationDirectory() { return amwin::RootFolder("run") + "/"; }

bool CCertificateGenerator::Fail(const std::string& text) {
  // OpenSSL's queued error text, when there is one, is appended to the caller's message after a
  // colon.
  const std::string reason = certstore::TakeOpenSslError();
  m_strLastError = reason.empty() ? text : text + ": " + reason;
  return false;
}

bool CCertificateGenerator::GenPEMCertificateDetailFile() {
  const std::string certificate = certstore::JoinPath(m_strCertificateDirectory, m_strCertificateFile);
  CCertificateDetail detail;
  // ReadPEMFile fails both on an unreadable file and on one holding no certificate.
  if (!detail.ReadPEMFile(certificate)) return Fail("cannot read the certificate " + certificate);
  const std::string path = certstore::JoinPath(m_strOutputDirectory, "certdetail.txt");
  // Among the service's state: its group reads it, other users nothing.
  if (!certstore::WriteFileAtomically(path, detail.FormatDetailText(), amwin::kPrivateFileMode)) {
    return Fail("cannot write " + path);
  }
  return true;
}

certstore::PKeyPtr CCertificateGenerator::GenerateKey(int bits) {
  // Returns a null handle when OpenSSL cannot make the key; callers report that as "cannot
  // generate a key".
  return certstore::PKeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits)));
}

certstore::X509Ptr CCertificateGenerator::CreateCertificate(const Request& request, EVP_PKEY* subjectKey, X509* issuer,
                                                            EVP_PKEY* issuerKey) {
  // A signed certificate needs both the issuer and its key; a self-signed one needs only the
  // subject key.
  if (subjectKey == nullptr || (issuer != nullptr && issuerKey == nullptr)) return nullptr;
  certstore::X509Ptr certificate(X509_new());
  if (!certificate) return nullptr;
  const time_t notBefore = request.notBefore != 0 ? request.notBefore : time(nullptr);
  // Example: with both dates 0 and the current time T, validity runs from T to T + 31,536,000.
  const time_t notAfter = request.notAfter != 0 ? request.notAfter : notBefore + kOneYear;
  X509* x = certificate.get();
  // Version value 2 means X.509 v3, which the extensions need; && stops at the first failing step.
  bool ok = X509_set_version(x, 2) == 1 && RandomSerial(x) && SetNames(request, x, issuer) &&
            ASN1_TIME_set(X509_getm_notBefore(x), notBefore) != nullptr &&
            ASN1_TIME_set(X509_getm_notAfter(x), notAfter) != nullptr && X509_set_pubkey(x, subjectKey) == 1 &&
            SetExtensions(request, x, issuer);
  // Signed with the issuer's key when there is an issuer, otherwise with the subject's own key,
  // over a SHA-256 digest.
  ok = ok && X509_sign(x, issuer != nullptr ? issuerKey : subjectKey, EVP_sha256()) > 0;
  if (!ok) return nullptr;
  return certificate;
}

bool CCertificateGenerator::WritePair(X509* certificate, X509* issuer, EVP_PKEY* key,
                                      const std::string& certificateFile, const std::string& keyFile) {
  std::string chain = certstore::ToPem(certificate);
  if (issuer != nullptr) chain += certstore::ToPem(issuer);
  // The key is written first with mode 0600, then the chain with 0644 so that others can read it.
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
  // Checked before any key is generated, so a mismatched authority is refused at once.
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

void CCertificateGenerator::SetKeyStrength(const std::wstring& bits) {
  const std::string text = amwin::ToUtf8(bits);
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // Anything but a plain decimal in 1..16384 becomes 0, which CheckInputs refuses as below 2048;
  // "4096" is kept, while "4096 " (trailing blank) and "20000" give 0.
  const bool number = !text.empty() && end != nullptr && *end == '\0' && value > 0 && value <= kMaximumKeyBits;
  m_nKeyBits = number ? static_cast<int>(value) : 0;
}

void CCertificateGenerator::SetCommonName(const std::wstring& text) { m_Subject.commonName = amwin::ToUtf8(text); }
void CCertificateGenerator::SetCountry(const std::wstring& text) { m_Subject.country = amwin::ToUtf8(text); }
void CCertificateGenerator::SetProvince(const std::wstring& text) { m_Subject.province = amwin::ToUtf8(text); }
void CCertificateGenerator::SetTown(const std::wstring& text) { m_Subject.town = amwin::ToUtf8(text); }
void CCertificateGenerator::SetOrgName(const std::wstring& text) { m_Subject.organisation = amwin::ToUtf8(text); }
void CCertificateGenerator::SetOrgUnit(const std::wstring& text) { m_Subject.organisationUnit = amwin::ToUtf8(text); }
void CCertificateGenerator::SetContactEmail(const std::wstring& text) { m_Subject.email = amwin::ToUtf8(text); }

std::string CCertificateGenerator::GetPendingKeyPath() const {
  return certstore::JoinPath(m_strCertificateDirectory, PENDING_KEY_FILE);
}

std::string CCertificateGenerator::FileStem(const std::string& commonName) {
  std::string stem;
  for (const char c : commonName) {
    // Example: "mail server.example.com" gives "mailserver.example.com" and "/etc/x" gives "etcx".
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '_' || c == '-';
    if (keep) stem += c;
  }
  // Only dots would name a hidden file or the folder itself.
  return stem.find_first_not_of('.') == std::string::npos ? "certificate" : stem;
}

bool CCertificateGenerator::CheckInputs() {
  // Cleared first so a failed operation never reports an earlier run's files.
  m_Written.clear();
  // m_nKeyBits is 0 after an invalid strength text, so that case fails here too.
  if (m_nKeyBits < kMinimumKeyBits) return Fail("the key strength must be 2048 bits or more");
  if (m_Subject.commonName.empty()) return Fail("no common name");
  const std::string& c = m_Subject.country;
  const auto letter = [](char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); };
  // The country is optional but, when given, must be exactly two ASCII letters of either case.
  if (!c.empty() && (c.size() != 2 || !letter(c[0]) || !letter(c[1]))) return Fail("the country must be two letters");
  return true;
}

bool CCertificateGenerator::WriteOutputs(const std::vector<Output>& outputs) {
  // Files go into the output directory under the common name's stem.
  const std::string stem = certstore::JoinPath(m_strOutputDirectory, FileStem(m_Subject.commonName));
  for (int suffix = 1; suffix <= kMaximumSuffix; ++suffix) {
    // Example: with stem "mx", if "mx.key" exists the first round is skipped and "mx-2.csr" and
    // "mx-2.key" are tried next.
    const std::string base = suffix == 1 ? stem : stem + "-" + std::to_string(suffix);
    bool taken = false;
    // A name is skipped if any of the operation's files already exists, so files written together
    // always share one name.
    for (const Output& output : outputs) taken = taken || ::access((base + output.extension).c_str(), F_OK) == 0;
    if (taken) continue;
    std::vector<std::string> written;
    for (const Output& output : outputs) {
      const std::string path = base + output.extension;
      // WriteNewFile does not replace files; a file made between the check and the write shows up
      // as EEXIST.
      if (certstore::WriteNewFile(path, output.bytes, output.mode)) {
        written.push_back(path);
        continue;
      }
      // errno is saved before unlink can change it.
      const int error = errno;
      // Files this round already wrote are removed, so no name is left half written.
      for (const std::string& done : written) ::unlink(done.c_str());
      written.clear();
      if (error != EEXIST) return Fail("cannot write " + path);
      break;  // made meanwhile by someone else: the next name
    }
    if (written.size() == outputs.size()) {
      m_Written = written;
      return true;
    }
  }
  // Reached when all 999 names are taken or every round lost to files made meanwhile.
  return Fail("no free file name for " + stem);
}

bool CCertificateGenerator::GenerateRequest(bool pem) {
  if (!CheckInputs()) return false;
  certstore::PKeyPtr key = GenerateKey(m_nKeyBits);
  if (!key) return Fail("cannot generate a key");
  certstore::X509ReqPtr request(X509_REQ_new());
  // Version 0 is PKCS#10's only version; the request is signed with its own new key.
  const bool made = request && X509_REQ_set_version(request.get(), 0) == 1 &&
                    FillName(m_Subject, X509_REQ_get_subject_name(request.get())) &&
                    X509_REQ_set_pubkey(request.get(), key.get()) == 1 &&
                    X509_REQ_sign(request.get(), key.get(), EVP_sha256()) > 0;
  if (!made) return Fail("cannot make the signing request");
  const std::string keyPem = certstore::ToPem(key.get());
  const std::string body = pem ? RequestToPem(request.get()) : RequestToDer(request.get());
  if (body.empty() || keyPem.empty()) return Fail("cannot encode the signing request");
  // The request file is 0644 and its key 0600, written before the pending key.
  if (!WriteOutputs({{pem ? ".csr" : ".der", body, 0644}, {".key", keyPem, 0600}})) return false;
  // Kept where the certificate that answers the request is installed from.
  if (!certstore::WriteFileAtomically(GetPendingKeyPath(), keyPem, 0600)) {
    // If the pending key cannot be kept, this request's files are removed too, so no request is
    // left without a pending key to install against.
    for (const std::string& done : m_Written) ::unlink(done.c_str());
    m_Written.clear();
    return Fail("cannot write " + GetPendingKeyPath());
  }
  return true;
}

bool CCertificateGenerator::GenerateSelfSignedOutput(bool pkcs12) {
  if (!CheckInputs()) return false;
  certstore::PKeyPtr key = GenerateKey(m_nKeyBits);
  if (!key) return Fail("cannot generate a key");
  certstore::X509Ptr certificate = CreateCertificate(m_Subject, key.get(), nullptr, nullptr);
  if (!certificate) return Fail("cannot make the certificate");
  if (pkcs12) {
    // The common name becomes the PKCS#12 friendly name, which CCertificateDetail reads back as
    // the alias.
    const std::string bytes = ToPkcs12(certificate.get(), key.get(), m_Subject.commonName);
    if (bytes.empty()) return Fail("cannot make the PKCS#12 file");
    return WriteOutputs({{".p12", bytes, 0600}});
  }
  // The PEM certificate and its key are written under one shared name.
  return WriteOutputs({{".crt", certstore::ToPem(certificate.get()), 0644}, {".key", certstore::ToPem(key.get()), 0600}});
}

bool CCertificateGenerator::GenPEMCertificateSigningRequest() { return GenerateRequest(true); }
bool CCertificateGenerator::GenPKCS10CertificateSigningRequest() { return GenerateRequest(false); }
bool CCertificateGenerator::GenPEMSelfSignedCertificate() { return GenerateSelfSignedOutput(false); }
bool CCertificateGenerator::GenPKCS12SelfSignedCertificate() { return GenerateSelfSignedOutput(true); }
