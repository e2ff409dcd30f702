// Shared by the codec fuzzers: runs a codec over input split into blocks, and aborts when a property fails.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "family/bytebuf/BufferEx.h"
#include "family/textcodec/MIMECode.h"

namespace textcodec_fuzz {

struct Outcome {
  int result = 1;
  std::string bytes;
  bool operator==(const Outcome&) const = default;
};

// Decodes (or encodes) `data` in blocks whose sizes come from `seed` (0: one block), putting the reported
// unconsumed tail in front of the next block as a file-reading caller does.
inline Outcome Run(CMIMECode& codec, bool decode, const uint8_t* data, size_t size, uint32_t seed) {
  Outcome outcome;
  std::string carry;
  size_t pos = 0;
  do {
    size_t take = size - pos;
    if (seed != 0) {
      seed = seed * 1103515245u + 12345u;
      take = std::min(take, static_cast<size_t>(1 + (seed >> 16) % 97));
    }
    const bool last = pos + take >= size;
    CBufferEx<char> in(carry.data(), static_cast<int>(carry.size()));
    in.Append(reinterpret_cast<const char*>(data) + pos, static_cast<int>(take));
    pos += take;
    CBufferEx<char> out;
    LONG unconsumed = 0;
    const int r = decode ? codec.TransferDecode(in, out, unconsumed, last ? 0 : 1)
                         : codec.TransferEncode(in, out, unconsumed, last ? 1 : 0);
    if (r == 0) outcome.result = 0;
    if (unconsumed < 0 || unconsumed > in.GetLength()) std::abort();
    outcome.bytes.append(out.GetData(), static_cast<size_t>(out.GetLength()));
    carry.assign(in.GetData() + in.GetLength() - unconsumed, static_cast<size_t>(unconsumed));
    if (last) break;
  } while (true);
  return outcome;
}

inline void Require(bool property, const char* what) {
  if (!property) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
  }
}

// The split seed: the first four bytes of the input (which stay part of the data).
inline uint32_t SeedOf(const uint8_t* data, size_t size) {
  uint32_t seed = 1;
  for (size_t i = 0; i < size && i < 4; ++i) seed = seed * 131u + data[i];
  return seed == 0 ? 1 : seed;
}

}  // namespace textcodec_fuzz
