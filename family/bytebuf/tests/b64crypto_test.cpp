// RC2 and the stored secret form, checked against published vectors and against OpenSSL's RC2 as an independent
// implementation: what we store must be what any RFC 2268 reader expects, and the reverse.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "family/bytebuf/Rc2.h"
#include "family/bytebuf/amB64Crypto.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads each pair of hex digits as one byte. The i + 1 < size bound drops a trailing odd digit,
// and an empty string gives no bytes, which the empty-text case relies on.
Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Writes two lowercase digits per byte, high nibble first (0x3d gives "3d"), so results compare as
// strings with the lowercase vectors below.
std::string ToHex(const Bytes& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::wstring Base64(const Bytes& bytes) {
  // EVP_EncodeBlock writes 4 characters for every 3 bytes, rounded up, and then a NUL, hence the +
  // 1. Its return value leaves out the NUL, so the resize drops it: 8 bytes give 12 characters in
  // a 13-character buffer.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  text.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                                  static_cast<int>(bytes.size()))));
  return std::wstring(text.begin(), text.end());
}

// Narrows each character, which is enough for base64 text. EVP_DecodeBlock counts the bytes that
// '=' stands for, so the trailing '=' are subtracted: 172 key characters with one '=' give 129 - 1
// = 128 bytes. A negative return means the text was not base64, and an empty vector is returned.
Bytes FromBase64(const std::wstring& wide) {
  const std::string text(wide.begin(), wide.end());
  Bytes out(text.size() / 4 * 3 + 3);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return Bytes();
  size_t padding = 0;
  for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) ++padding;
  out.resize(static_cast<size_t>(n) - padding);
  return out;
}

// OpenSSL's RC2 from the legacy provider, in a library context of the test's own.
class OpenSslRc2 {
 public:
  // The test gets a library context of its own so that loading the legacy provider leaves the
  // process default alone. A context with an explicitly loaded provider does not load the default
  // provider by itself, so both are loaded, and RC2-ECB is fetched only when both loads succeed.
  OpenSslRc2() {
    m_ctx = OSSL_LIB_CTX_new();
    if (m_ctx == nullptr) return;
    m_legacy = OSSL_PROVIDER_load(m_ctx, "legacy");
    m_default = OSSL_PROVIDER_load(m_ctx, "default");
    if (m_legacy != nullptr && m_default != nullptr) m_cipher = EVP_CIPHER_fetch(m_ctx, "RC2-ECB", nullptr);
  }
  // Releases in reverse order of acquisition, and unloads only the providers that were actually
  // loaded.
  ~OpenSslRc2() {
    EVP_CIPHER_free(m_cipher);
    if (m_default != nullptr) OSSL_PROVIDER_unload(m_default);
    if (m_legacy != nullptr) OSSL_PROVIDER_unload(m_legacy);
    OSSL_LIB_CTX_free(m_ctx);
  }
  // The object owns the context, the providers and the cipher, so a copy would free them twice.
  OpenSslRc2(const OpenSslRc2&) = delete;
  OpenSslRc2& operator=(const OpenSslRc2&) = delete;

  // False when any step of the constructor failed; the fixture's SetUp asserts this before a test
  // body runs.
  bool available() const { return m_cipher != nullptr; }

  // ECB over `data`; with `pad`, PKCS#7 is added on encryption and checked on decryption. Nothing on failure.
  std::optional<Bytes> Run(bool encrypt, const Bytes& key, unsigned bits, const Bytes& data, bool pad) const {
    // Key length and effective bits are set after a first init that names only the cipher, and
    // before a second init that gives the key, because the expanded key depends on both. The &&
    // chain stops at the first failing step. With pad set, EVP_CipherFinal_ex is where a bad
    // padding is refused on decryption.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // The extra 16 bytes leave room for the at most one 8-byte block that padding adds.
    Bytes out(data.size() + 16);
    int written = 0;
    int tail = 0;
    const bool ok = ctx != nullptr && EVP_CipherInit_ex2(ctx, m_cipher, nullptr, nullptr, encrypt, nullptr) == 1 &&
                    EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(key.size())) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_SET_RC2_KEY_BITS, static_cast<int>(bits), nullptr) > 0 &&
                    EVP_CipherInit_ex2(ctx, nullptr, key.data(), nullptr, encrypt, nullptr) == 1 &&
                    EVP_CIPHER_CTX_set_padding(ctx, pad ? 1 : 0) == 1 &&
                    EVP_CipherUpdate(ctx, out.data(), &written, data.data(), static_cast<int>(data.size())) == 1 &&
                    EVP_CipherFinal_ex(ctx, out.data() + written, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return std::nullopt;
    out.resize(static_cast<size_t>(written + tail));
    return out;
  }

 private:
  // All four stay null until acquired, and the destructor releases only what is non-null or
  // accepts null.
  OSSL_LIB_CTX* m_ctx = nullptr;
  OSSL_PROVIDER* m_legacy = nullptr;
  OSSL_PROVIDER* m_default = nullptr;
  EVP_CIPHER* m_cipher = nullptr;
};

// A key text as the stored form has it, made from raw key bytes at 128 effective bits.
std::wstring KeyText(const Bytes& raw) {
  // Gives 16 raw bytes at 128 bits, a 128-byte expanded key, 172 characters. Empty when ExpandKey
  // refuses.
  const std::optional<Rc2::ExpandedKey> expanded = Rc2::ExpandKey(raw.data(), raw.size(), 128);
  if (!expanded) return std::wstring();
  return Base64(Bytes(expanded->begin(), expanded->end()));
}

// kKeyA is the right key throughout; kKeyB holds the same bytes reversed and serves as a wrong
// key.
const Bytes kKeyA = FromHex("000102030405060708090a0b0c0d0e0f");
const Bytes kKeyB = FromHex("0f0e0d0c0b0a09080706050403020100");

class AgainstOpenSsl : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(openssl.available()) << "OpenSSL's legacy provider (RC2) is not installed"; }
  OpenSslRc2 openssl;
};

// Each row names a key, its effective bits, a plaintext block and the ciphertext it must give. The
// rows use key lengths of 1, 7, 8 and 16 bytes and bit counts of 63, 64 and 128.
TEST(Rc2, PublishedVectors) {
  struct Case {
    const char* key;
    unsigned bits;
    const char* plain;
    const char* cipher;
  };
  const Case cases[] = {
      {"0000000000000000", 63, "0000000000000000", "ebb773f993278eff"},
      {"ffffffffffffffff", 64, "ffffffffffffffff", "278b27e42e2f0d49"},
      {"3000000000000000", 64, "1000000000000001", "30649edf9be7d2c2"},
      {"88", 64, "0000000000000000", "61a8a244adacccf0"},
      {"88bca90e90875a", 64, "0000000000000000", "6ccf4308974c267f"},
      {"88bca90e90875a7f0f79c384627bafb2", 64, "0000000000000000", "1a807d272bbe5db1"},
      {"88bca90e90875a7f0f79c384627bafb2", 128, "0000000000000000", "2269552ab0f85ca6"},
  };
  for (const Case& c : cases) {
    const Bytes key = FromHex(c.key);
    const std::optional<Rc2::ExpandedKey> expanded = Rc2::ExpandKey(key.data(), key.size(), c.bits);
    ASSERT_TRUE(expanded) << c.key;
    const Rc2 cipher(*expanded);
    Bytes block = FromHex(c.plain);
    // Input and output are the same pointer, so encryption and decryption are also checked to work
    // in place.
    cipher.EncryptBlock(block.data(), block.data());
    EXPECT_EQ(ToHex(block), c.cipher) << c.key << "/" << c.bits;
    cipher.DecryptBlock(block.data(), block.data());
    EXPECT_EQ(ToHex(block), c.plain) << c.key << "/" << c.bits;
  }
}

// Key lengths must be 1 to 128 bytes, effective bits 1 to 1024, and the key must not be null. Both
// ends of each range are accepted. The buffer holds 129 bytes, so even the refused 129-byte call
// points at valid memory.
TEST(Rc2, ExpandKeyRejectsOutOfRange) {
  const Bytes key(129, 0x5a);
  EXPECT_FALSE(Rc2::ExpandKey(key.data(), 0, 128));
  EXPECT_FALSE(Rc2::ExpandKey(key.data(), 129, 128));
  EXPECT_FALSE(Rc2::ExpandKey(key.data(), 16, 0));
  EXPECT_FALSE(Rc2::ExpandKey(key.data(), 16, 1025));
  EXPECT_FALSE(Rc2::ExpandKey(nullptr, 16, 128));
  EXPECT_TRUE(Rc2::ExpandKey(key.data(), 128, 1024));
  EXPECT_TRUE(Rc2::ExpandKey(key.data(), 1, 1));
}

// Pseudo-random keys and blocks from a fixed seed, so that a failure repeats.
TEST_F(AgainstOpenSsl, Rc2BlocksAgree) {
  struct Shape {
    size_t keyLength;
    unsigned bits;
    int keys;
  };
  // The stored form's 16 bytes at 128 bits most, then lengths and bit counts that cut the key oddly.
  const Shape shapes[] = {{16, 128, 8}, {1, 8, 2}, {5, 40, 2}, {16, 63, 2}, {33, 129, 2}, {128, 1024, 2}, {128, 1, 1}};
  // The cast keeps the low byte of each 32-bit draw.
  std::mt19937 random(20231212);
  for (const Shape& shape : shapes) {
    for (int k = 0; k < shape.keys; ++k) {
      Bytes key(shape.keyLength);
      for (uint8_t& b : key) b = static_cast<uint8_t>(random());
      // Four blocks, so that ECB's block-by-block handling is compared over more than one block.
      Bytes plain(4 * Rc2::kBlockSize);
      for (uint8_t& b : plain) b = static_cast<uint8_t>(random());

      const std::optional<Rc2::ExpandedKey> expanded = Rc2::ExpandKey(key.data(), key.size(), shape.bits);
      ASSERT_TRUE(expanded);
      const Rc2 cipher(*expanded);
      Bytes mine = plain;
      for (size_t i = 0; i < mine.size(); i += Rc2::kBlockSize) cipher.EncryptBlock(&mine[i], &mine[i]);
      // No padding, so OpenSSL's output is the same 32 bytes long as ours and compares byte for
      // byte.
      const std::optional<Bytes> theirs = openssl.Run(true, key, shape.bits, plain, false);
      ASSERT_TRUE(theirs) << "OpenSSL refused key " << ToHex(key);
      EXPECT_EQ(ToHex(mine), ToHex(*theirs)) << "key " << ToHex(key) << " bits " << shape.bits;
      for (size_t i = 0; i < mine.size(); i += Rc2::kBlockSize) cipher.DecryptBlock(&mine[i], &mine[i]);
      EXPECT_EQ(ToHex(mine), ToHex(plain)) << "key " << ToHex(key) << " bits " << shape.bits;
    }
  }
}

// The stored secret is exactly RC2-ECB with PKCS#7 over UTF-16LE, base64-encoded, both ways.
TEST_F(AgainstOpenSsl, SecretFormatAgrees) {
  // sealedBytes is the UTF-16 length raised to the next multiple of 8 strictly above it: 0 gives
  // 8, "pass" (8 bytes) gives 16, "s3cr3t!" (14 bytes) gives 16.
  struct Case {
    const wchar_t* text;
    const char* utf16le;
    size_t sealedBytes;
  };
  const Case cases[] = {
      {L"", "", 8},
      {L"abc", "610062006300", 8},
      {L"pass", "7000610073007300", 16},
      {L"s3cr3t!", "7300330063007200330074002100", 16},
      {L"password", "700061007300730077006f0072006400", 24},
      {L"password9", "700061007300730077006f00720064003900", 24},
      {L"p\x00E4\x4E2D", "7000e4002d4e", 8},
      {L"\U0001F600x", "3dd800de7800", 8},
  };
  const std::wstring key = KeyText(kKeyA);
  for (const Case& c : cases) {
    const std::wstring sealed = amB64Crypto::EncryptAndB64(c.text, key.c_str());
    const Bytes utf16 = FromHex(c.utf16le);
    // ECB with no IV is deterministic, so OpenSSL's padded output must match our text exactly.
    const std::optional<Bytes> expected = openssl.Run(true, kKeyA, 128, utf16, true);
    ASSERT_TRUE(expected);
    EXPECT_EQ(sealed, Base64(*expected)) << c.utf16le;
    EXPECT_EQ(FromBase64(sealed).size(), c.sealedBytes) << c.utf16le;

    // OpenSSL checks our padding on the way back; getting exactly the UTF-16LE bytes shows that
    // ours matches PKCS#7.
    const std::optional<Bytes> opened = openssl.Run(false, kKeyA, 128, FromBase64(sealed), true);
    ASSERT_TRUE(opened) << c.utf16le;
    EXPECT_EQ(ToHex(*opened), c.utf16le);
    std::wstring back;
    // The reverse direction: our reader opens what OpenSSL sealed.
    EXPECT_TRUE(amB64Crypto::B64AndDecrypt(Base64(*expected).c_str(), key.c_str(), back)) << c.utf16le;
    EXPECT_EQ(back, c.text);
  }
}

TEST(B64Crypto, GeneratedKeysAreFreshAndWork) {
  const std::wstring key = amB64Crypto::GenerateEncodedRC2Key();
  // 172 characters are the base64 of the 128-byte expanded key.
  ASSERT_EQ(key.size(), 172u);
  EXPECT_EQ(FromBase64(key).size(), Rc2::kExpandedKeySize);
  // Two calls must differ, since each key comes from fresh random bytes.
  EXPECT_NE(key, amB64Crypto::GenerateEncodedRC2Key());

  const wchar_t* texts[] = {L"", L"s3cr3t!", L"password", L"password9", L"p\x00E4ss w\x00F6rd \x4E2D\U0001F600",
                            L"a longer password that runs over several blocks"};
  for (const wchar_t* text : texts) {
    const std::wstring sealed = amB64Crypto::EncryptAndB64(text, key.c_str());
    // Never empty, even for empty text, because padding always adds at least one byte and so makes
    // at least one block.
    ASSERT_FALSE(sealed.empty()) << text;
    // Preset so that a success which left the output untouched would show up as a mismatch.
    std::wstring back = L"untouched";
    EXPECT_TRUE(amB64Crypto::B64AndDecrypt(sealed.c_str(), key.c_str(), back)) << text;
    EXPECT_EQ(back, text);
  }
  // A null text seals like an empty one, and the one-argument overload opens it to an empty
  // result.
  EXPECT_EQ(amB64Crypto::B64AndDecrypt(amB64Crypto::EncryptAndB64(nullptr, key.c_str()).c_str(), key.c_str()), L"");
}

// These pairs were checked to fail: with PKCS#7 alone a wrong key passes now and then, so the cases are fixed.
TEST(B64Crypto, WrongKeyFails) {
  const std::wstring right = KeyText(kKeyA);
  const std::wstring wrong[] = {KeyText(kKeyB), KeyText(FromHex("0102030405060708090a0b0c0d0e0f10"))};
  const wchar_t* texts[] = {L"", L"password", L"s3cr3t!", L"p\x00E4ss", L"\U0001F600", L"several blocks of password"};
  for (const wchar_t* text : texts) {
    const std::wstring sealed = amB64Crypto::EncryptAndB64(text, right.c_str());
    ASSERT_FALSE(sealed.empty());
    for (const std::wstring& key : wrong) {
      // A failure must clear the output rather than leave the preset text or partial plaintext.
      std::wstring out = L"untouched";
      EXPECT_FALSE(amB64Crypto::B64AndDecrypt(sealed.c_str(), key.c_str(), out)) << text;
      EXPECT_EQ(out, L"") << text;
    }
  }
}

TEST_F(AgainstOpenSsl, DamagedOrForeignSecretFails) {
  const std::wstring key = KeyText(kKeyA);
  // Decrypted blocks made to order, to reach each check behind the cipher.
  auto seal = [&](const char* plainHex) {
    const std::optional<Bytes> sealed = openssl.Run(true, kKeyA, 128, FromHex(plainHex), false);
    return sealed ? Base64(*sealed) : std::wstring();
  };
  const std::wstring good = seal("3dd800de04040404");  // U+1F600, then padding
  // One 8-byte block gives 12 base64 characters, the last of them '='.
  ASSERT_EQ(good.size(), 12u);
  std::wstring wrapped = good;
  // Spaces, CR, LF and tab inside the base64 must be skipped, not refused.
  wrapped.insert(4, L" \r\n\t");
  // The last character before '=' carries two bits that must be zero.
  static const std::wstring alphabet = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::wstring strayBits = good;
  // Index 10 is the last data character before the '='. Its two spare bits are zero in output from
  // EVP_EncodeBlock, so setting the low bit always changes the character.
  strayBits[10] = alphabet[alphabet.find(good[10]) | 1];
  // The right key with a byte too many or too few must not pass for it.
  const Bytes expanded = FromBase64(key);
  Bytes longer = expanded;
  longer.push_back(0);
  const Bytes shorter(expanded.begin(), expanded.end() - 1);

  struct Case {
    const char* name;
    std::wstring text;
    std::wstring key;
    bool ok;
  };
  // Pad values must be 1 to 8 and all equal. After the padding is removed, the length must be even
  // for whole UTF-16 units, and surrogates must come in high-low pairs. "odd text length" has a
  // valid pad of one but leaves seven bytes.
  const Case cases[] = {
      {"made-to-order block opens", good, key, true},
      {"white space is skipped", wrapped, key, true},
      {"pad byte 0", seal("6100620063000000"), key, false},
      {"pad byte 9", seal("0909090909090909"), key, false},
      {"pad bytes differ", seal("6100620063000302"), key, false},
      {"odd text length", seal("6100620063000101"), key, false},
      {"lone low surrogate", seal("00dc610004040404"), key, false},
      {"high surrogate at the end", seal("3dd8060606060606"), key, false},
      {"high surrogate before a letter", seal("3dd8610004040404"), key, false},
      {"length not a multiple of 8", Base64(Bytes(12, 7)), key, false},
      {"shorter than a block", Base64(Bytes(4, 7)), key, false},
      {"empty text", L"", key, false},
      {"not base64", L"!" + good.substr(1), key, false},
      {"base64 cut short", good.substr(0, 11), key, false},
      {"stray bits after the data", strayBits, key, false},
      {"raw key instead of an expanded one", good, Base64(kKeyA), false},
      {"key of 127 bytes", good, Base64(shorter), false},
      {"key of 129 bytes", good, Base64(longer), false},
      {"key not base64", good, std::wstring(172, L'%'), false},
      {"empty key", good, L"", false},
  };
  // Both overloads must agree: the one-argument form returns what the other one put in out.
  for (const Case& c : cases) {
    std::wstring out = L"untouched";
    EXPECT_EQ(amB64Crypto::B64AndDecrypt(c.text.c_str(), c.key.c_str(), out), c.ok) << c.name;
    EXPECT_EQ(out, c.ok ? L"\U0001F600" : L"") << c.name;
    EXPECT_EQ(amB64Crypto::B64AndDecrypt(c.text.c_str(), c.key.c_str()), out) << c.name;
  }
  // A null key opens nothing. A null text fails and still clears the output.
  EXPECT_EQ(amB64Crypto::B64AndDecrypt(good.c_str(), nullptr), L"");
  std::wstring out = L"untouched";
  EXPECT_FALSE(amB64Crypto::B64AndDecrypt(nullptr, key.c_str(), out));
  EXPECT_EQ(out, L"");
}

TEST(B64Crypto, EncryptRefusesWhatCannotBeStored) {
  const std::wstring key = KeyText(kKeyA);
  struct Case {
    const char* name;
    std::wstring text;
    std::wstring key;
  };
  const Case cases[] = {
      {"lone high surrogate", std::wstring{L'a', wchar_t(0xD800), L'b'}, key},
      {"lone low surrogate", std::wstring{wchar_t(0xDFFF)}, key},
      {"beyond U+10FFFF", std::wstring{L'a', wchar_t(0x110000)}, key},
      {"negative value", std::wstring{wchar_t(-1)}, key},
      {"short key", L"password", L"AAAA"},
      {"empty key", L"password", L""},
  };
  // "short key" decodes to 3 bytes, not the 128 of an expanded key.
  for (const Case& c : cases) EXPECT_EQ(amB64Crypto::EncryptAndB64(c.text.c_str(), c.key.c_str()), L"") << c.name;
  EXPECT_EQ(amB64Crypto::EncryptAndB64(L"password", nullptr), L"");
  // U+10FFFF, the highest code point, is accepted: the upper bound is inclusive.
  EXPECT_NE(amB64Crypto::EncryptAndB64(std::wstring{wchar_t(0x10FFFF)}.c_str(), key.c_str()), L"");
}

}  // namespace
