// Which vector instructions this processor has, asked once a process: the codecs choose their wide paths by them.
// Internal to textcodec.
#pragma once

#if defined(__x86_64__)
namespace textcodec::cpu {

inline bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

inline bool HasPopcnt() {
  static const bool has = __builtin_cpu_supports("popcnt");
  return has;
}

inline bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

}  // namespace textcodec::cpu
#endif
