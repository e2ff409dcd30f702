// How the receive service's fuzzers cut an input into the pieces a peer's writes might arrive in.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzpieces {

// Piece lengths from a seed (1 to 37 bytes), the same cuts for the same seed.
inline std::vector<std::string> Cut(const std::string& in, uint32_t seed) {
  std::vector<std::string> pieces;
  for (size_t at = 0; at < in.size();) {
    seed = seed * 1103515245u + 12345u;
    const size_t n = std::min<size_t>(1 + (seed >> 16) % 37, in.size() - at);
    pieces.push_back(in.substr(at, n));
    at += n;
  }
  return pieces;
}

}  // namespace fuzzpieces
