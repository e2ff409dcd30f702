// Tag names as integers: a name of at most seven bytes packed with its length into one 64-bit key, so the
// parser's tables (every tag looks itself up in two) compare one number instead of hashing a string. Equal keys
// mean equal names; a longer name has no key.
#pragma once

#include <cstdint>
#include <string_view>

namespace amShortName {

constexpr size_t kMaxLength = 7;

// 0 (no name has it) for an empty name or one longer than kMaxLength.
constexpr uint64_t Key(std::string_view name) {
  if (name.empty() || name.size() > kMaxLength) return 0;
  uint64_t key = uint64_t(name.size()) << 56;
  for (size_t i = 0; i < name.size(); ++i) key |= uint64_t(static_cast<unsigned char>(name[i])) << (8 * i);
  return key;
}

}  // namespace amShortName
