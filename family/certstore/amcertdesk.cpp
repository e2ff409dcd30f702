// The certificate store over a folder of PEM files.
#include "family/certstore/amcertdesk.h"

#include <dirent.h>
#include <openssl/err.h>
#include <openssl/provider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "family/certstore/CertFiles.h"
#include "platform/win/InstallRoot.h"

namespace {

// PKCS#12 files from older systems are enciphered with RC2 or 3DES, which OpenSSL 3 keeps in its legacy
// provider. Loading it is process-wide and done once; the default provider must then be loaded as well.
// Kept for the life of the process, as the providers are.
OSSL_PROVIDER* g_pProviders[2] = {nullptr, nullptr};

// Called only after a first parse has failed, so a process that imports only newer files never
// loads the legacy provider.
void LoadLegacyProvider() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_pProviders[0] = OSSL_PROVIDER_load(nullptr, "default");
    g_pProviders[1] = OSSL_PROVIDER_load(nullptr, "legacy");
  });
}

// Every output of PKCS12_parse goes to the owning handles, even on failure, so a second call
// replaces and frees what the first one left.
bool ParsePkcs12(PKCS12* pkcs12, const std::string& password, certstore::PKeyPtr& key, certstore::X509Ptr& leaf,
                 certstore::X509StackPtr& authorities) {
  EVP_PKEY* k = nullptr;
  X509* c = nullptr;
  STACK_OF(X509)* ca = nullptr;
  const int ok = PKCS12_parse(pkcs12, password.c_str(), &k, &c, &ca);
  key.reset(k);
  leaf.reset(c);
  authorities.reset(ca);
  return ok == 1;
}

}  // namespace

// The default folder is "certs" under the installation root. It is not created until something is
// installed.
amcertdesk::amcertdesk() : m_strFolder(amwin::InstallRoot() + "/certs") {}

amcertdesk::amcertdesk(const std::string& folder) : m_strFolder(folder) {}

// Upper-case digits fail, so only the lower-case form matches a file name.
bool amcertdesk::IsIdentifier(const std::string& id) {
  return id.size() == 40 &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string amcertdesk::ChainPath(const std::string& id) const { return certstore::JoinPath(m_strFolder, id + ".pem"); }
std::string amcertdesk::KeyPath(const std::string& id) const { return certstore::JoinPath(m_strFolder, id + ".key"); }
std::string amcertdesk::NamePath(const std::string& id) const { return certstore::JoinPath(m_strFolder, id + ".name"); }

// Adds the reason OpenSSL queued, if there is one, and always returns false, so callers can write
// `return ok || Fail(...)`.
bool amcertdesk::Fail(const std::string& text) {
  const std::string reason = certstore::TakeOpenSslError();
  m_strLastError = reason.empty() ? text : text + ": " + reason;
  return false;
}

// Every check runs before any file is touched. Only the write steps below can change the folder.
bool amcertdesk::Install(const std::vector<certstore::X509Ptr>& chain, EVP_PKEY* key, std::string& id) {
  if (chain.empty()) return Fail("no certificate");
  if (key == nullptr) return Fail("no private key");
  if (X509_check_private_key(chain.front().get(), key) != 1) return Fail("the private key does not match the certificate");
  CCertificateDetail detail;
  if (!detail.Read(chain.front().get())) return Fail("the certificate's dates cannot be read");
  if (!CheckServable(detail, key)) return false;
  std::string pem;
  for (const certstore::X509Ptr& certificate : chain) pem += certstore::ToPem(certificate.get());
  ::mkdir(m_strFolder.c_str(), 0755);
  // The fingerprint names all three files, so installing the same certificate again replaces its
  // earlier files instead of adding new ones.
  const std::string newId = detail.GetSHA1Fingerprint();
  // The key first: a chain file without its key would be an installed certificate that cannot be used.
  // Installed to be served, its key is read by the service's group; a take-back leaves that only to the key of
  // the certificate the configuration names.
  if (!certstore::WriteKeyToServe(KeyPath(newId), certstore::ToPem(key))) return Fail("cannot write the key");
  // Without an alias, a name file left by an earlier install of the same certificate is removed.
  // If there is no such file, that counts as done.
  const bool named = detail.GetAlias().empty() ? (::unlink(NamePath(newId).c_str()) == 0 || errno == ENOENT)
                                               : certstore::WriteFileAtomically(NamePath(newId), detail.GetAlias(), 0644);
  // If the name or chain write fails, the key and name files written just before are removed.
  if (!named || !certstore::WriteFileAtomically(ChainPath(newId), pem, 0644)) {
    ::unlink(KeyPath(newId).c_str());
    ::unlink(NamePath(newId).c_str());
    return Fail("cannot write the certificate");
  }
  id = newId;
  m_strLastError.clear();
  return true;
}

// Returns true without any check unless SetServableOnly(true) was called. Otherwise an RSA key of
// 1024 bits fails, while a P-256 key, rated at 128 security bits, passes the 112-bit floor.
bool amcertdesk::CheckServable(const CCertificateDetail& detail, EVP_PKEY* key) {
  if (!m_bServableOnly) return true;
  if (detail.GetNotAfter() < time(nullptr)) return Fail("the certificate has expired");
  // RSA 2048 bits give 112 bits of security, the least OpenSSL's default level serves.
  const bool weak = EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA ? EVP_PKEY_get_bits(key) < 2048
                                                              : EVP_PKEY_get_security_bits(key) < 112;
  if (weak) return Fail("the key is too weak (less than 2048 bits)");
  return true;
}

// False with the reason ReadChosenFile gave, kept as the last error.
bool amcertdesk::ReadImport(const std::string& file, std::string& bytes) {
  std::string why;
  return certstore::ReadChosenFile(file, bytes, why) || Fail(why);
}

// The key must be unencrypted PEM. An empty chain or an unreadable key fails before Install is
// reached.
bool amcertdesk::InstallPEM(const std::string& chainPem, const std::string& keyPem, std::string& id) {
  std::vector<certstore::X509Ptr> chain = certstore::ReadPemCertificates(chainPem);
  if (chain.empty()) return Fail("no certificate in the PEM text");
  certstore::PKeyPtr key = certstore::ReadPemPrivateKey(keyPem);
  if (!key) return Fail("no unencrypted private key in the PEM text");
  return Install(chain, key.get(), id);
}

// Both files are read before either is parsed. If the first read fails, the second file is not
// read.
bool amcertdesk::ImportPEMFiles(const std::string& certificateFile, const std::string& keyFile, std::string& id) {
  std::string chainPem;
  std::string keyPem;
  if (!ReadImport(certificateFile, chainPem) || !ReadImport(keyFile, keyPem)) return false;
  return InstallPEM(chainPem, keyPem, id);
}

bool amcertdesk::ImportPKCS12(const std::string& file, const std::string& password, std::string& id) {
  std::string der;
  if (!ReadImport(file, der)) return false;
  const unsigned char* next = reinterpret_cast<const unsigned char*>(der.data());
  // The bytes must be DER, so a PEM-armoured file fails here.
  certstore::Pkcs12Ptr pkcs12(d2i_PKCS12(nullptr, &next, static_cast<long>(der.size())));
  if (!pkcs12) return Fail("not a PKCS#12 file: " + file);
  certstore::PKeyPtr key;
  certstore::X509Ptr leaf;
  certstore::X509StackPtr authorities;
  // The error queue is cleared before the retry, so Fail reports only why the attempt with the
  // legacy provider failed.
  if (!ParsePkcs12(pkcs12.get(), password, key, leaf, authorities)) {
    ERR_clear_error();
    LoadLegacyProvider();
    if (!ParsePkcs12(pkcs12.get(), password, key, leaf, authorities)) {
      return Fail("cannot open the PKCS#12 file (wrong password or unknown cipher)");
    }
  }
  std::vector<certstore::X509Ptr> chain;
  chain.push_back(std::move(leaf));
  const int count = authorities ? sk_X509_num(authorities.get()) : 0;
  for (int i = 0; i < count; ++i) {
    X509* authority = sk_X509_value(authorities.get(), i);
    // sk_X509_value only lends its pointer. The added reference is the one the new X509Ptr
    // releases, while the stack keeps its own.
    X509_up_ref(authority);
    chain.emplace_back(authority);
  }
  return Install(chain, key.get(), id);
}

bool amcertdesk::ExportPKCS12(const std::string& id, const std::string& password, const std::string& file) {
  std::vector<certstore::X509Ptr> chain;
  if (!LoadChain(id, chain)) return false;
  certstore::PKeyPtr key = LoadKey(id);
  if (!key) return false;
  // The leaf is passed on its own. The stack gets the chain's other certificates, each with an
  // added reference, so both the chain and the stack can release theirs.
  certstore::X509StackPtr authorities(sk_X509_new_null());
  for (size_t i = 1; i < chain.size(); ++i) {
    X509_up_ref(chain[i].get());
    sk_X509_push(authorities.get(), chain[i].get());
  }
  CCertificateDetail detail;
  detail.Read(chain.front().get());
  // The common name becomes the friendly name. The zeros select OpenSSL's default ciphers,
  // iteration counts and key type.
  certstore::Pkcs12Ptr pkcs12(PKCS12_create(password.c_str(), detail.GetCommonName().c_str(), key.get(),
                                            chain.front().get(), authorities.get(), 0, 0, 0, 0, 0));
  if (!pkcs12) return Fail("cannot make the PKCS#12 file");
  unsigned char* der = nullptr;
  const int length = i2d_PKCS12(pkcs12.get(), &der);
  if (length <= 0) return Fail("cannot encode the PKCS#12 file");
  const std::string bytes(reinterpret_cast<char*>(der), static_cast<size_t>(length));
  OPENSSL_free(der);
  // Mode 0600, because the file carries the private key.
  if (!certstore::WriteFileAtomically(file, bytes, 0600)) return Fail("cannot write " + file);
  return true;
}

// Success depends only on removing the chain file. The key and name files are removed regardless,
// and their errors are ignored.
bool amcertdesk::Remove(const std::string& id) {
  if (!IsInstalled(id)) return Fail("no installed certificate " + id);
  const bool ok = ::unlink(ChainPath(id).c_str()) == 0;
  ::unlink(KeyPath(id).c_str());
  ::unlink(NamePath(id).c_str());
  return ok || Fail("cannot remove " + ChainPath(id));
}

// A missing folder gives an empty list. An entry counts only if it is named as 40 characters plus
// ".pem" and its key file exists too.
std::vector<std::string> amcertdesk::List() const {
  std::vector<std::string> ids;
  DIR* dir = ::opendir(m_strFolder.c_str());
  if (dir == nullptr) return ids;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() != 44 || name.compare(40, 4, ".pem") != 0) continue;
    const std::string id = name.substr(0, 40);
    if (IsInstalled(id)) ids.push_back(id);
  }
  ::closedir(dir);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Only checks that both files exist; their contents are not read, so GetDetail can still fail for
// an installed identifier.
bool amcertdesk::IsInstalled(const std::string& id) const {
  struct stat info {};
  return IsIdentifier(id) && ::stat(ChainPath(id).c_str(), &info) == 0 && ::stat(KeyPath(id).c_str(), &info) == 0;
}

// The form is checked first, so no other string is ever joined into a path under the folder.
bool amcertdesk::LoadChain(const std::string& id, std::vector<certstore::X509Ptr>& chain) {
  if (!IsIdentifier(id)) return Fail("not a certificate identifier: \"" + id + "\"");
  std::string pem;
  if (!certstore::ReadWholeFile(ChainPath(id), pem)) return Fail("no installed certificate " + id);
  chain = certstore::ReadPemCertificates(pem);
  if (chain.empty()) return Fail("the installed certificate " + id + " cannot be read");
  return true;
}

// Returns null after recording why. A key file that exists but holds no readable PEM key fails the
// same way.
certstore::PKeyPtr amcertdesk::LoadKey(const std::string& id) {
  std::string pem;
  if (!IsIdentifier(id) || !certstore::ReadWholeFile(KeyPath(id), pem)) {
    Fail("no private key for " + id);
    return nullptr;
  }
  certstore::PKeyPtr key = certstore::ReadPemPrivateKey(pem);
  if (!key) Fail("the private key of " + id + " cannot be read");
  return key;
}

// Reads only the first certificate of the chain, the installed one.
bool amcertdesk::GetDetail(const std::string& id, CCertificateDetail& detail) {
  std::vector<certstore::X509Ptr> chain;
  if (!LoadChain(id, chain)) return false;
  return detail.Read(chain.front().get()) || Fail("the dates of " + id + " cannot be read");
}

// The chain is loaded first, so if the chain is gone the result is empty, even when a name file is
// still present.
std::string amcertdesk::GetFriendlyName(const std::string& id) {
  CCertificateDetail detail;
  if (!GetDetail(id, detail)) return std::string();
  std::string name;
  if (certstore::ReadWholeFile(NamePath(id), name) && !name.empty()) return name;
  return detail.GetCommonName();
}

// The output is emptied only after loading succeeds, so a failure leaves the caller's contents as
// they were.
bool amcertdesk::GetCertificateChain_ASN1(const std::string& id, certstore::DerChain& chain) {
  std::vector<certstore::X509Ptr> certificates;
  if (!LoadChain(id, certificates)) return false;
  chain.clear();
  for (const certstore::X509Ptr& certificate : certificates) chain.push_back(certstore::ToDer(certificate.get()));
  return true;
}

// An empty encoding counts as a failure.
bool amcertdesk::GetPrivateKey_ASN1(const std::string& id, std::vector<unsigned char>& key) {
  certstore::PKeyPtr loaded = LoadKey(id);
  if (!loaded) return false;
  key = certstore::ToDer(loaded.get());
  return !key.empty() || Fail("cannot encode the private key of " + id);
}
