// The keyed digest of CRAM-MD5: HMAC (RFC 2104) over MD5, 64-byte blocks, a 16-byte result.
#pragma once

#include <cstddef>

void HMAC_MD5(const unsigned char* key, size_t keyLength, const unsigned char* text, size_t textLength,
              unsigned char digest[16]);
