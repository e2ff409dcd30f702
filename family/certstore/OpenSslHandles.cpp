// Conversions between PEM, DER and OpenSSL objects for the certificate store.
#include "family/certstore/OpenSslHandles.h"

#include <openssl/err.h>
#include <openssl/pem.h>

namespace certstore {

namespace {

BioPtr MemoryOf(const std::string& text) {
  return BioPtr(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

std::string Drain(BIO* bio) {
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  return length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
}

}  // namespace

std::vector<X509Ptr> ReadPemCertificates(const std::string& pem) {
  std::vector<X509Ptr> certificates;
  BioPtr bio = MemoryOf(pem);
  if (!bio) return certificates;
  while (X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    certificates.emplace_back(certificate);
  }
  // The loop ends at the end of the text (a "no start line" error) or at a block that does not parse.
  const unsigned long error = ERR_peek_last_error();
  const bool endOfText = ERR_GET_LIB(error) == ERR_LIB_PEM && ERR_GET_REASON(error) == PEM_R_NO_START_LINE;
  ERR_clear_error();
  if (!endOfText && error != 0) certificates.clear();
  return certificates;
}

PKeyPtr ReadPemPrivateKey(const std::string& pem) {
  BioPtr bio = MemoryOf(pem);
  if (!bio) return nullptr;
  // An empty pass phrase: an encrypted key is refused rather than asked for on a terminal.
  char empty[] = "";
  PKeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, empty));
  ERR_clear_error();
  return key;
}

std::string ToPem(X509* certificate) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), certificate) != 1) return std::string();
  return Drain(bio.get());
}

std::string ToPem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) return std::string();
  return Drain(bio.get());
}

std::vector<unsigned char> ToDer(X509* certificate) {
  std::vector<unsigned char> der;
  const int length = i2d_X509(certificate, nullptr);
  if (length <= 0) return der;
  der.resize(static_cast<size_t>(length));
  unsigned char* out = der.data();
  i2d_X509(certificate, &out);
  return der;
}

std::vector<unsigned char> ToDer(EVP_PKEY* key) {
  std::vector<unsigned char> der;
  const int length = i2d_PrivateKey(key, nullptr);
  if (length <= 0) return der;
  der.resize(static_cast<size_t>(length));
  unsigned char* out = der.data();
  i2d_PrivateKey(key, &out);
  return der;
}

std::string TakeOpenSslError() {
  const unsigned long error = ERR_get_error();
  ERR_clear_error();
  if (error == 0) return std::string();
  char text[256];
  ERR_error_string_n(error, text, sizeof text);
  return text;
}

}  // namespace certstore
