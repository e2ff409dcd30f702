// HMAC-MD5 as RFC 2104 writes it out; MD5 itself is OpenSSL's.
#include "receiveservice/smtp/HMAC_MD5.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>

namespace {

constexpr size_t kBlock = 64;

// The MD5 of two buffers taken one after the other. A zero `secondLength` skips the second update,
// so callers may pass null for it.
void Md5(const unsigned char* first, size_t firstLength, const unsigned char* second, size_t secondLength,
         unsigned char digest[16]) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  unsigned length = 0;
  EVP_DigestInit_ex(context, EVP_md5(), nullptr);
  EVP_DigestUpdate(context, first, firstLength);
  if (secondLength != 0) EVP_DigestUpdate(context, second, secondLength);
  EVP_DigestFinal_ex(context, digest, &length);
  EVP_MD_CTX_free(context);
}

}  // namespace

void HMAC_MD5(const unsigned char* key, size_t keyLength, const unsigned char* text, size_t textLength,
              unsigned char digest[16]) {
  unsigned char shortKey[16];
  // A key longer than a block is replaced by its 16-byte MD5, as HMAC requires.
  if (keyLength > kBlock) {
    Md5(key, keyLength, nullptr, 0, shortKey);
    key = shortKey;
    keyLength = sizeof shortKey;
  }
  // Zero-initialisation pads a key shorter than 64 bytes. Each pad is then XORed with 0x36 (inner)
  // or 0x5C (outer).
  unsigned char inner[kBlock] = {};
  unsigned char outer[kBlock] = {};
  std::memcpy(inner, key, keyLength);
  std::memcpy(outer, key, keyLength);
  for (size_t i = 0; i < kBlock; ++i) {
    inner[i] ^= 0x36;
    outer[i] ^= 0x5C;
  }
  unsigned char innerDigest[16];
  // The inner digest covers the inner pad and then the text. The outer digest covers the outer pad
  // and then the inner digest.
  Md5(inner, kBlock, text, textLength, innerDigest);
  Md5(outer, kBlock, innerDigest, sizeof innerDigest, digest);
  OPENSSL_cleanse(inner, sizeof inner);
  OPENSSL_cleanse(outer, sizeof outer);
  OPENSSL_cleanse(shortKey, sizeof shortKey);
}
