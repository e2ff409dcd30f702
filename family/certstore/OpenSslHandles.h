// Owning handles for the OpenSSL objects the certificate store passes around, so that every path frees
// what it made. Also the few conversions between OpenSSL's encodings and ours that several classes share.
#pragma once

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace certstore {

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct PKeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free_all(b); }
};
struct Pkcs12Free {
  void operator()(PKCS12* p) const { PKCS12_free(p); }
};
struct X509ReqFree {
  void operator()(X509_REQ* r) const { X509_REQ_free(r); }
};
struct X509StackFree {
  void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};

using X509Ptr = std::unique_ptr<X509, X509Free>;
using PKeyPtr = std::unique_ptr<EVP_PKEY, PKeyFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, Pkcs12Free>;
using X509ReqPtr = std::unique_ptr<X509_REQ, X509ReqFree>;
using X509StackPtr = std::unique_ptr<STACK_OF(X509), X509StackFree>;

// DER certificates, the leaf first, then the authorities that issued it.
typedef std::vector<std::vector<unsigned char>> DerChain;

// The certificates of a PEM text in order; empty when it holds none or one does not parse.
std::vector<X509Ptr> ReadPemCertificates(const std::string& pem);
// The first private key of a PEM text (PKCS#8 or the traditional forms, unencrypted); null when none.
PKeyPtr ReadPemPrivateKey(const std::string& pem);
std::string ToPem(X509* certificate);
// Unencrypted PKCS#8.
std::string ToPem(EVP_PKEY* key);
std::vector<unsigned char> ToDer(X509* certificate);
std::vector<unsigned char> ToDer(EVP_PKEY* key);
// OpenSSL's oldest queued error as text ("" when none); the queue is emptied.
std::string TakeOpenSslError();

}  // namespace certstore
