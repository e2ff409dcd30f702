// The RC2 block cipher of RFC 2268: key expansion and the 8-byte block transforms.
// Stored secrets keep the expanded key itself (64 16-bit words, little-endian, 128 bytes), so a cipher object is
// built from that form and never needs the original key bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

class Rc2 {
 public:
  static constexpr size_t kBlockSize = 8;
  static constexpr size_t kExpandedKeySize = 128;
  using ExpandedKey = std::array<uint8_t, kExpandedKeySize>;

  // Expands `length` key bytes (1..128) to `effectiveBits` (1..1024); nothing outside those ranges.
  static std::optional<ExpandedKey> ExpandKey(const uint8_t* key, size_t length, unsigned effectiveBits);

  explicit Rc2(const ExpandedKey& expanded);
  ~Rc2();
  Rc2(const Rc2&) = delete;
  Rc2& operator=(const Rc2&) = delete;

  // One block each; `in` and `out` may be the same buffer.
  void EncryptBlock(const uint8_t* in, uint8_t* out) const;
  void DecryptBlock(const uint8_t* in, uint8_t* out) const;

 private:
  uint16_t m_K[64];
};
