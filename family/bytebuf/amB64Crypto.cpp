// RC2 + base64 secrets in the stored form described in the header. Plaintext and key bytes are wiped once used,
// so that a password does not linger in freed heap memory.
#include "family/bytebuf/amB64Crypto.h"

#include <errno.h>
#include <string.h>
#include <sys/random.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "family/bytebuf/Rc2.h"

namespace {

using Bytes = std::vector<uint8_t>;

// 16 random bytes, expanded to 128 effective key bits.
constexpr size_t kRawKeyLength = 16;
constexpr unsigned kEffectiveKeyBits = 128;

// Holds secret bytes and wipes them when dropped. Sized once up front: a growing vector would leave copies behind.
class SecretBytes {
 public:
  // Sized once and never resized, so the bytes are never moved and only this copy needs wiping.
  explicit SecretBytes(size_t size) : m_bytes(size) {}
  ~SecretBytes() { explicit_bzero(m_bytes.data(), m_bytes.size()); }
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;

  uint8_t* data() { return m_bytes.data(); }
  const uint8_t* data() const { return m_bytes.data(); }
  size_t size() const { return m_bytes.size(); }

 private:
  Bytes m_bytes;
};

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Emits wide characters. For example, the single byte 0x4D gives v = 0x4D0000, which encodes as
// "TQ==".
std::wstring Base64Encode(const uint8_t* data, size_t size) {
  std::wstring out;
  // The exact output length; 128 bytes give 172 characters.
  out.reserve((size + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
    out += static_cast<wchar_t>(kAlphabet[v >> 18]);
    out += static_cast<wchar_t>(kAlphabet[(v >> 12) & 63]);
    out += static_cast<wchar_t>(kAlphabet[(v >> 6) & 63]);
    out += static_cast<wchar_t>(kAlphabet[v & 63]);
  }
  if (i < size) {
    const bool two = i + 1 < size;
    const uint32_t v = (uint32_t{data[i]} << 16) | (two ? uint32_t{data[i + 1]} << 8 : 0);
    out += static_cast<wchar_t>(kAlphabet[v >> 18]);
    out += static_cast<wchar_t>(kAlphabet[(v >> 12) & 63]);
    out += two ? static_cast<wchar_t>(kAlphabet[(v >> 6) & 63]) : L'=';
    out += L'=';
  }
  return out;
}

int Base64Value(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return c - L'A';
  if (c >= L'a' && c <= L'z') return c - L'a' + 26;
  if (c >= L'0' && c <= L'9') return c - L'0' + 52;
  if (c == L'+') return 62;
  if (c == L'/') return 63;
  // '=' and every other character outside the alphabet give -1.
  return -1;
}

// Strict decoding: white space is skipped, anything else outside the alphabet, a wrong length or bits left over
// after the padding make the text unreadable.
std::optional<Bytes> Base64Decode(std::wstring_view text) {
  std::wstring clean;
  for (wchar_t c : text) {
    // Only space, tab, CR and LF are skipped.
    if (c != L' ' && c != L'\t' && c != L'\r' && c != L'\n') clean += c;
  }
  if (clean.size() % 4 != 0) return std::nullopt;
  Bytes out;
  out.reserve(clean.size() / 4 * 3);
  for (size_t i = 0; i < clean.size(); i += 4) {
    const bool last = i + 4 == clean.size();
    // Counts the '=' characters in the last two positions of the group.
    const int pad = (clean[i + 3] == L'=') + (clean[i + 2] == L'=');
    if (pad > 0 && !last) return std::nullopt;
    // Rejects the form "xx=y".
    if (clean[i + 2] == L'=' && clean[i + 3] != L'=') return std::nullopt;
    int v[4] = {};
    // Padding positions stay 0 in v.
    for (int k = 0; k < 4 - pad; ++k) {
      v[k] = Base64Value(clean[i + k]);
      if (v[k] < 0) return std::nullopt;
    }
    const uint32_t word = (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) | uint32_t(v[3]);
    // Bits below the real data must be zero; "TR==" leaves 0x1000 in the low 16 bits and is
    // rejected.
    if ((pad == 1 && (word & 0xFF) != 0) || (pad == 2 && (word & 0xFFFF) != 0)) return std::nullopt;
    out.push_back(static_cast<uint8_t>(word >> 16));
    if (pad < 2) out.push_back(static_cast<uint8_t>(word >> 8));
    if (pad < 1) out.push_back(static_cast<uint8_t>(word));
  }
  return out;
}

bool RandomBytes(uint8_t* out, size_t size) {
  size_t filled = 0;
  // getrandom may return fewer bytes than asked; each call resumes at the filled offset, and EINTR
  // is retried. After at most 100 calls, anything short returns false.
  for (int attempt = 0; attempt < 100 && filled < size; ++attempt) {
    const ssize_t got = getrandom(out + filled, size - filled, 0);
    if (got < 0 && errno != EINTR) return false;
    if (got > 0) filled += static_cast<size_t>(got);
  }
  return filled == size;
}

std::optional<Rc2::ExpandedKey> DecodeKey(const wchar_t* key) {
  if (key == nullptr) return std::nullopt;
  std::optional<Bytes> raw = Base64Decode(key);
  // The key must decode to exactly the 128-byte expanded form, which takes 172 base64 characters.
  if (!raw || raw->size() != Rc2::kExpandedKeySize) return std::nullopt;
  Rc2::ExpandedKey expanded;
  memcpy(expanded.data(), raw->data(), expanded.size());
  // Wipes the decoded copy before its vector is freed.
  explicit_bzero(raw->data(), raw->size());
  return expanded;
}

size_t Utf16Units(std::wstring_view text) {
  size_t units = 0;
  // Values above 0xFFFF count as two units, matching the surrogate pairs that PutPaddedUtf16
  // writes.
  for (wchar_t c : text) units += static_cast<uint32_t>(c) > 0xFFFF ? 2 : 1;
  return units;
}

// Little-endian: the low byte comes first.
void PutUnit(uint8_t*& out, uint32_t unit) {
  *out++ = static_cast<uint8_t>(unit);
  *out++ = static_cast<uint8_t>(unit >> 8);
}

// The text as UTF-16LE followed by its padding, into `out` sized for both.
bool PutPaddedUtf16(std::wstring_view text, SecretBytes& out) {
  uint8_t* p = out.data();
  for (wchar_t c : text) {
    const uint32_t cp = static_cast<uint32_t>(c);
    // Surrogate code points and values above 0x10FFFF make the text unencodable. The partly filled
    // buffer is still wiped by SecretBytes.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
    if (cp > 0xFFFF) {
      PutUnit(p, 0xD800 + ((cp - 0x10000) >> 10));
      PutUnit(p, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      PutUnit(p, cp);
    }
  }
  // The buffer is the text bytes rounded down to whole blocks plus one block, so pad is always
  // 1..8. For "abc", 6 bytes give an 8-byte block ending 02 02; empty text gives eight bytes of
  // 08.
  const size_t pad = out.size() - static_cast<size_t>(p - out.data());
  memset(p, static_cast<int>(pad), pad);
  return true;
}

// The length of the text before the padding, if the padding is whole.
std::optional<size_t> UnpaddedLength(const SecretBytes& plain) {
  // The caller ensures plain is non-empty, so the last byte exists.
  const size_t pad = plain.data()[plain.size() - 1];
  if (pad < 1 || pad > Rc2::kBlockSize) return std::nullopt;
  // Every padding byte must equal the padding count; a wrong key almost always fails here.
  for (size_t i = plain.size() - pad; i < plain.size(); ++i) {
    if (plain.data()[i] != pad) return std::nullopt;
  }
  return plain.size() - pad;
}

std::optional<std::wstring> FromUtf16(const uint8_t* data, size_t size) {
  // Rejects an odd byte count.
  if (size % 2 != 0) return std::nullopt;
  std::wstring out;
  out.reserve(size / 2);
  for (size_t i = 0; i < size; i += 2) {
    const uint32_t unit = data[i] | (uint32_t{data[i + 1]} << 8);
    // Rejects a lone low surrogate.
    if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
    if (unit < 0xD800 || unit > 0xDBFF) {
      out += static_cast<wchar_t>(unit);
      continue;
    }
    // Rejects a high surrogate in the last unit. Since size is even, i + 2 < size means bytes i +
    // 2 and i + 3 both exist.
    if (i + 2 >= size) return std::nullopt;
    const uint32_t low = data[i + 2] | (uint32_t{data[i + 3]} << 8);
    if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
    out += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    // Skips the low surrogate; the loop step then skips the high one.
    i += 2;
  }
  return out;
}

}  // namespace

std::wstring amB64Crypto::GenerateEncodedRC2Key() {
  uint8_t raw[kRawKeyLength];
  // Returns an empty text when the random source or the key expansion fails.
  if (!RandomBytes(raw, sizeof raw)) return std::wstring();
  std::optional<Rc2::ExpandedKey> expanded = Rc2::ExpandKey(raw, sizeof raw, kEffectiveKeyBits);
  // Wiped as soon as the expansion has used it.
  explicit_bzero(raw, sizeof raw);
  if (!expanded) return std::wstring();
  std::wstring text = Base64Encode(expanded->data(), expanded->size());
  explicit_bzero(expanded->data(), expanded->size());
  return text;
}

// Returns empty for a bad key or an unencodable text. A null text encrypts as empty text, giving
// one block of padding.
std::wstring amB64Crypto::EncryptAndB64(const wchar_t* text, const wchar_t* key) {
  std::optional<Rc2::ExpandedKey> expanded = DecodeKey(key);
  if (!expanded) return std::wstring();
  const Rc2 cipher(*expanded);
  // The cipher has already been built from the expanded key, so this copy is wiped.
  explicit_bzero(expanded->data(), expanded->size());

  const std::wstring_view plain = text == nullptr ? std::wstring_view() : std::wstring_view(text);
  const size_t textBytes = 2 * Utf16Units(plain);
  SecretBytes block(textBytes / Rc2::kBlockSize * Rc2::kBlockSize + Rc2::kBlockSize);
  if (!PutPaddedUtf16(plain, block)) return std::wstring();
  // Each 8-byte block is encrypted on its own, in place, with no chaining between blocks.
  for (size_t i = 0; i < block.size(); i += Rc2::kBlockSize) cipher.EncryptBlock(block.data() + i, block.data() + i);
  return Base64Encode(block.data(), block.size());
}

// Failure and an empty plaintext both return an empty string; the bool overload tells them apart.
std::wstring amB64Crypto::B64AndDecrypt(const wchar_t* text, const wchar_t* key) {
  std::wstring out;
  B64AndDecrypt(text, key, out);
  return out;
}

bool amB64Crypto::B64AndDecrypt(const wchar_t* text, const wchar_t* key, std::wstring& out) {
  // Cleared first, so every false return leaves out empty.
  out.clear();
  std::optional<Rc2::ExpandedKey> expanded = DecodeKey(key);
  if (!expanded || text == nullptr) return false;
  const Rc2 cipher(*expanded);
  explicit_bzero(expanded->data(), expanded->size());

  const std::optional<Bytes> sealed = Base64Decode(text);
  // The ciphertext must be non-empty and a whole number of 8-byte blocks.
  if (!sealed || sealed->empty() || sealed->size() % Rc2::kBlockSize != 0) return false;
  // Decrypted bytes go straight into wiped storage; the ciphertext vector is not wiped.
  SecretBytes plain(sealed->size());
  for (size_t i = 0; i < plain.size(); i += Rc2::kBlockSize) {
    cipher.DecryptBlock(sealed->data() + i, plain.data() + i);
  }
  const std::optional<size_t> length = UnpaddedLength(plain);
  if (!length) return false;
  // Only the bytes before the padding are decoded.
  std::optional<std::wstring> decoded = FromUtf16(plain.data(), *length);
  if (!decoded) return false;
  out = std::move(*decoded);
  return true;
}
