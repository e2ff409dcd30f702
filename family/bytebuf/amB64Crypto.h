// Secrets (database and archive passwords) kept as text in the registry and the configuration store, and read
// back by other programs of the system, so the stored form is fixed:
//   key    = base64 of an RC2 expanded key: 64 16-bit words, little-endian, 128 bytes (172 characters);
//   secret = base64 of RC2 in 8-byte blocks, each on its own (no IV), over the text as UTF-16LE,
//            padded PKCS#7-style to a whole block (a full block of 8 when already whole).
// Base64 input may contain white space (hand-edited values); anything else unexpected makes it unreadable.
#pragma once

#include <string>

class amB64Crypto {
 public:
  // A new key from 16 random bytes at 128 effective bits, as text; empty when no random bytes could be had.
  static std::wstring GenerateEncodedRC2Key();

  // `text` (null counts as empty) encrypted under `key`; empty when the key is not a key text or the text holds
  // a lone surrogate or a value beyond U+10FFFF, which the stored form cannot carry.
  static std::wstring EncryptAndB64(const wchar_t* text, const wchar_t* key);

  // The text back; empty when the input is damaged or not ours, or the key is wrong. The stored form has no check
  // value: a wrong key is caught by the padding and UTF-16 checks, which a rare wrong key passes with garbage.
  static std::wstring B64AndDecrypt(const wchar_t* text, const wchar_t* key);
  // The same, telling failure apart from an empty secret.
  static bool B64AndDecrypt(const wchar_t* text, const wchar_t* key, std::wstring& out);
};
