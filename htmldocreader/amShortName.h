// Tag names as integers: a name of at most seven bytes packed with its length into one 64-bit key, so the
// parser's tables (every tag looks itself up in two) compare one number instead of hashing a string. Equal keys
// mean equal names; a longer name has no key.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace amShortName {

constexpr size_t kMaxLength = 7;

// 0 (no name has it) for an empty name or one longer than kMaxLength.
inline uint64_t Key(std::string_view name) {
  if (name.empty() || name.size() > kMaxLength) return 0;
  uint64_t key = 0;
  std::memcpy(&key, name.data(), name.size());
  return key | uint64_t(name.size()) << 56;
}

}  // namespace amShortName
