// A TLS context of OpenSSL as the framework uses it: the process's default context (instance()) and the
// contexts the context manager builds from an installed certificate. It holds the protocol method, the
// trusted authorities, the certificate chain and the private key, loaded from files or from memory (a DER
// chain and a DER key). TLS streams are made on it.
#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace boost::asio::ssl {
class context;
}

// DER certificates, the server's own first, then the authorities that issued it.
typedef std::vector<std::vector<unsigned char>> amCertificateChain;

class amSSLContext {
 public:
  // Protocol methods. The TLSv1 ones mean "TLS 1.0 or newer": a context limited to TLS 1.0 would be
  // refused by every peer and by OpenSSL's own security level, leaving TLS unusable.
  enum Method {
    INVALID_METHOD = -1,
    SSLv23_client = 1,
    SSLv23_server,
    SSLv23,
    TLSv1_client,
    TLSv1_server,
    TLSv1,
  };

  // A context for both sides (SSLv23) until set_mode says otherwise.
  amSSLContext();
  ~amSSLContext();
  amSSLContext(const amSSLContext&) = delete;
  amSSLContext& operator=(const amSSLContext&) = delete;

  // The process's default context, used when no other is at hand. Process-wide by nature.
  static amSSLContext* instance();
  // Contexts alive in the process.
  static long GetLiveCount();

  // Makes a new context of the method (everything loaded before is dropped); 0, or -1 for an unknown method
  // or an OpenSSL failure.
  int set_mode(int mode);
  int get_mode() const { return m_nMode; }
  SSL_CTX* context();
  boost::asio::ssl::context& asio_context();

  // 0 on success, -1 on failure (OpenSSL's error queue says why).
  int load_trusted_ca(const char* caFile, const char* caDir = nullptr, bool useDefaultLocations = true);
  // How many load_trusted_ca calls succeeded.
  int have_trusted_ca() const { return m_nTrustedCA; }
  // PEM files (a chain file for the certificate) or DER files (SSL_FILETYPE_ASN1).
  int certificate(const char* file, int type);
  // 0, -1 for a key that cannot be read, kKeyMismatch for one that reads but does not belong to the
  // certificate loaded before it (OpenSSL refuses such a key at load, before any verify step).
  static constexpr int kKeyMismatch = -2;
  int private_key(const char* file, int type);
  int verify_private_key();
  int certificate_chain(const amCertificateChain& chain);
  int private_key_asn1(const unsigned char* bytes, long length);

 private:
  int m_nMode;
  int m_nTrustedCA;
  std::unique_ptr<boost::asio::ssl::context> m_pContext;
};
