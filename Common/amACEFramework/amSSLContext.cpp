// TLS contexts over OpenSSL.
#include "Common/amACEFramework/amSSLContext.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <memory>
#include <boost/asio/ssl/context.hpp>

namespace ssl = boost::asio::ssl;

namespace {

// Whether the file holds a private key that reads without a pass phrase, whatever certificate it belongs to.
bool KeyFileReads(const char* file, int type) {
  // The key file is read again here because a failed SSL_CTX_use_PrivateKey_file does not tell an
  // unreadable key from one that reads but does not match; a file that will not open counts as
  // unreadable.
  std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_file(file, "rb"), &BIO_free);
  if (!in) return false;
  // The callback returns 0, so an encrypted PEM key fails to read instead of waiting for a pass
  // phrase.
  auto noPassPhrase = [](char*, int, int, void*) { return 0; };
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      type == SSL_FILETYPE_PEM ? PEM_read_bio_PrivateKey(in.get(), nullptr, noPassPhrase, nullptr)
                               : d2i_PrivateKey_bio(in.get(), nullptr),
      &EVP_PKEY_free);
  // Empties the thread's error queue, including what the failed load before this call left in it.
  ERR_clear_error();
  return key != nullptr;
}

// Raised in the constructor and lowered in the destructor; GetLiveCount reads it.
std::atomic<long> g_nLiveContexts{0};  // counts contexts, to see that replaced ones are freed

// The SSLv23 and TLSv1 variants of each side map to the same version-flexible method; MakeContext
// tells them apart only by a minimum version. Unknown modes give null.
const SSL_METHOD* MethodOf(int mode) {
  switch (mode) {
    case amSSLContext::SSLv23_client:
    case amSSLContext::TLSv1_client:
      return TLS_client_method();
    case amSSLContext::SSLv23_server:
    case amSSLContext::TLSv1_server:
      return TLS_server_method();
    case amSSLContext::SSLv23:
    case amSSLContext::TLSv1:
      return TLS_method();
    default:
      return nullptr;
  }
}

std::unique_ptr<ssl::context> MakeContext(int mode) {
  const SSL_METHOD* method = MethodOf(mode);
  if (method == nullptr) return nullptr;
  SSL_CTX* native = SSL_CTX_new(method);
  if (native == nullptr) return nullptr;
  // The TLSv1 modes set only a floor of TLS 1.0, so every newer version stays allowed.
  if (mode == amSSLContext::TLSv1 || mode == amSSLContext::TLSv1_client || mode == amSSLContext::TLSv1_server) {
    SSL_CTX_set_min_proto_version(native, TLS1_VERSION);
  }
  return std::make_unique<ssl::context>(native);  // takes ownership
}

}  // namespace

// If SSL_CTX_new fails, m_pContext stays null, which context() reports as a null SSL_CTX.
amSSLContext::amSSLContext() : m_nMode(SSLv23), m_nTrustedCA(0), m_pContext(MakeContext(SSLv23)) {
  ++g_nLiveContexts;
}

amSSLContext::~amSSLContext() { --g_nLiveContexts; }

amSSLContext* amSSLContext::instance() {
  static amSSLContext* context = new amSSLContext();  // never destroyed: streams may use it until exit
  return context;
}

long amSSLContext::GetLiveCount() { return g_nLiveContexts.load(); }

// The new context is built before the old one is replaced, so a failure keeps the old context,
// mode and count; on success the trusted-CA count restarts at 0 because the new context has
// nothing loaded.
int amSSLContext::set_mode(int mode) {
  std::unique_ptr<ssl::context> fresh = MakeContext(mode);
  if (!fresh) return -1;
  m_pContext = std::move(fresh);
  m_nMode = mode;
  m_nTrustedCA = 0;
  return 0;
}

SSL_CTX* amSSLContext::context() { return m_pContext ? m_pContext->native_handle() : nullptr; }

// Unlike context(), this has no null case: it needs a context to exist.
ssl::context& amSSLContext::asio_context() { return *m_pContext; }

// Given locations are tried first, and the default paths only if none were given or they failed.
// With both paths null and useDefaultLocations false the result is -1. Each success adds one to
// the count.
int amSSLContext::load_trusted_ca(const char* caFile, const char* caDir, bool useDefaultLocations) {
  SSL_CTX* native = context();
  if (native == nullptr) return -1;
  bool loaded = false;
  if (caFile != nullptr || caDir != nullptr) loaded = SSL_CTX_load_verify_locations(native, caFile, caDir) == 1;
  if (!loaded && useDefaultLocations) loaded = SSL_CTX_set_default_verify_paths(native) == 1;
  if (!loaded) return -1;
  ++m_nTrustedCA;
  return 0;
}

int amSSLContext::certificate(const char* file, int type) {
  SSL_CTX* native = context();
  if (native == nullptr || file == nullptr) return -1;
  // A PEM file is read as a chain, so issuers after the leaf are loaded too; any other type loads
  // one certificate.
  const int ok = type == SSL_FILETYPE_PEM ? SSL_CTX_use_certificate_chain_file(native, file)
                                          : SSL_CTX_use_certificate_file(native, file, type);
  return ok == 1 ? 0 : -1;
}

int amSSLContext::private_key(const char* file, int type) {
  SSL_CTX* native = context();
  if (native == nullptr || file == nullptr) return -1;
  // On failure, a key that still reads on its own is reported as kKeyMismatch rather than -1.
  if (SSL_CTX_use_PrivateKey_file(native, file, type) == 1) return 0;
  return KeyFileReads(file, type) ? kKeyMismatch : -1;
}

int amSSLContext::verify_private_key() {
  SSL_CTX* native = context();
  return native != nullptr && SSL_CTX_check_private_key(native) == 1 ? 0 : -1;
}

// For a chain of three, entry 0 becomes the certificate and entries 1 and 2 are added as chain
// certificates. A bad entry ends the call with -1 and leaves the earlier entries installed.
int amSSLContext::certificate_chain(const amCertificateChain& chain) {
  SSL_CTX* native = context();
  if (native == nullptr || chain.empty()) return -1;
  for (size_t i = 0; i < chain.size(); ++i) {
    const unsigned char* der = chain[i].data();
    // d2i_X509 advances der, and the entry's size bounds how much it reads.
    X509* certificate = d2i_X509(nullptr, &der, static_cast<long>(chain[i].size()));
    if (certificate == nullptr) return -1;
    // The leaf is used as is; the issuers follow it to the peer.
    const int ok = i == 0 ? SSL_CTX_use_certificate(native, certificate) : SSL_CTX_add1_chain_cert(native, certificate);
    X509_free(certificate);
    if (ok != 1) return -1;
  }
  return 0;
}

int amSSLContext::private_key_asn1(const unsigned char* bytes, long length) {
  SSL_CTX* native = context();
  if (native == nullptr || bytes == nullptr || length <= 0) return -1;
  const unsigned char* der = bytes;
  // d2i_AutoPrivateKey detects the key's format from the DER itself.
  EVP_PKEY* key = d2i_AutoPrivateKey(nullptr, &der, length);  // PKCS#1 or PKCS#8, RSA or EC
  if (key == nullptr) return -1;
  const int ok = SSL_CTX_use_PrivateKey(native, key);
  EVP_PKEY_free(key);
  return ok == 1 ? 0 : -1;
}
