// The base64 transfer codec; see Base64.h.
#include "family/textcodec/Base64.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "family/bytebuf/BufferEx.h"
#include "family/textcodec/CpuFeatures.h"

IMPLEMENT_DYNCREATE(CBase64, CMIMECode)

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Base64 character values by byte, -1 for any other byte.
struct ValueTable {
  signed char value[256];
  constexpr ValueTable() : value() {
    for (int i = 0; i < 256; ++i) value[i] = -1;
    for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
  }
};
constexpr ValueTable kValues;

int CharValue(unsigned char c) { return kValues.value[c]; }

// The same values already shifted to their place in a quantum's 24 bits, one table per position; bit 31 marks
// a byte outside the alphabet, so four lookups ORed tell at once whether a whole quantum is data.
constexpr uint32_t kNotData = 0x80000000u;
struct QuantumTables {
  uint32_t at[4][256];
  constexpr QuantumTables() : at() {
    for (int k = 0; k < 4; ++k) {
      for (int c = 0; c < 256; ++c) {
        const int v = kValues.value[c];
        at[k][c] = v < 0 ? kNotData : static_cast<uint32_t>(v) << (18 - 6 * k);
      }
    }
  }
};
constexpr QuantumTables kQuantum;

#if defined(__x86_64__)
// The length of the line break (CR LF or LF) at p[at], of `count` characters; 0 when none starts there.
inline int LineBreakAt(const unsigned char* p, int at, int count) {
  if (at + 1 < count && p[at] == '\r' && p[at + 1] == '\n') return 2;
  return at < count && p[at] == '\n' ? 1 : 0;
}

// Decodes the characters from p (at most `count`), 16 at a time, while all are of the alphabet: each byte's
// nibbles look up whether it is one (a set of rows its low nibble rules out, the row of its high nibble) and what
// to add to make its value; pairs and then quads of values are joined by multiply-adds into their 24 bits, and
// the three bytes of each are gathered. Line breaks between whole quanta are passed over; any other character
// that is not data stops it, after the whole quanta before it. Returns how many characters it took (a multiple of 4), `out` moved by three bytes
// for every four; it writes 16 bytes a step and stops when `roomEnd` leaves no room for that.
__attribute__((target("ssse3"))) int DecodeWindows(const unsigned char* p, int count, char*& out,
                                                   const char* roomEnd) {
  const __m128i nibble = _mm_set1_epi8(0x0F);
  // Rows: 0x01 high nibble 2 ("+" and "/" only), 0x02 high 3 (digits), 0x04 high 4 and 6 (not 0), 0x08 high 5
  // and 7 (up to A), 0x10 any other high nibble (none).
  const __m128i rulesOut = _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B,
                                         0x1B, 0x1B, 0x1A);
  const __m128i row = _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
                                    0x10, 0x10);
  // What each high nibble adds ("/" counts as nibble 1): +16 "/", +19 "+", +4 digits, -65 upper, -71 lower case.
  const __m128i shift = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i slashes = _mm_set1_epi8('/');
  const __m128i pairWeights = _mm_set1_epi32(0x01400140);  // a * 64 + b
  const __m128i quadWeights = _mm_set1_epi32(0x00011000);  // ab * 4096 + cd
  const __m128i gather = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  char* dst = out;
  int done = 0;
  while (done + 16 <= count && dst + 16 <= roomEnd) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + done));
    const __m128i high = _mm_and_si128(_mm_srli_epi32(in, 4), nibble);
    const __m128i bad = _mm_and_si128(_mm_shuffle_epi8(rulesOut, _mm_and_si128(in, nibble)), _mm_shuffle_epi8(row, high));
    const unsigned notData =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bad, _mm_setzero_si128()))) ^ 0xFFFFu;
    const __m128i values =
        _mm_add_epi8(in, _mm_shuffle_epi8(shift, _mm_add_epi8(high, _mm_cmpeq_epi8(in, slashes))));
    const __m128i quads = _mm_madd_epi16(_mm_maddubs_epi16(values, pairWeights), quadWeights);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_shuffle_epi8(quads, gather));
    if (notData != 0) {
      const int taken = __builtin_ctz(notData) & ~3;
      dst += taken / 4 * 3;
      done += taken;
      // A line break after whole quanta is passed over (as characters outside the alphabet are); anything else,
      // and a quantum cut by the break, is the caller's.
      const int lineBreak = LineBreakAt(p, done, count);
      if (lineBreak == 0) break;
      done += lineBreak;
      continue;
    }
    dst += 12;
    done += 16;
  }
  out = dst;
  return done;
}

bool WindowsUsable() { return textcodec::cpu::HasSsse3(); }

// DecodeWindows 32 characters a step (a line of 76 takes three steps instead of five), with what is left
// shorter than that to the 16-character steps; it writes 32 bytes a step.
__attribute__((target("avx2"))) int DecodeWideWindows(const unsigned char* p, int count, char*& out,
                                                      const char* roomEnd) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i rulesOut = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                            0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                            0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m256i row = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10,
                                       0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10,
                                       0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  const __m256i shift = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4, -65,
                                         -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i slashes = _mm256_set1_epi8('/');
  const __m256i pairWeights = _mm256_set1_epi32(0x01400140);
  const __m256i quadWeights = _mm256_set1_epi32(0x00011000);
  const __m256i gather = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4,
                                          10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);  // each half's 12 bytes, one after the other
  char* dst = out;
  int done = 0;
  while (done + 32 <= count && dst + 32 <= roomEnd) {
    const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + done));
    const __m256i high = _mm256_and_si256(_mm256_srli_epi32(in, 4), nibble);
    const __m256i bad =
        _mm256_and_si256(_mm256_shuffle_epi8(rulesOut, _mm256_and_si256(in, nibble)), _mm256_shuffle_epi8(row, high));
    const auto notData = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bad, _mm256_setzero_si256())));
    const __m256i values =
        _mm256_add_epi8(in, _mm256_shuffle_epi8(shift, _mm256_add_epi8(high, _mm256_cmpeq_epi8(in, slashes))));
    const __m256i quads = _mm256_madd_epi16(_mm256_maddubs_epi16(values, pairWeights), quadWeights);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst),
                        _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(quads, gather), join));
    if (notData != 0) {
      const int taken = __builtin_ctz(notData) & ~3;
      dst += taken / 4 * 3;
      done += taken;
      const int lineBreak = LineBreakAt(p, done, count);
      if (lineBreak == 0) {
        out = dst;
        return done;
      }
      done += lineBreak;
      continue;
    }
    dst += 24;
    done += 32;
  }
  out = dst;
  return done + DecodeWindows(p + done, count - done, out, roomEnd);
}

bool WideWindowsUsable() { return WindowsUsable() && textcodec::cpu::HasAvx2(); }
#endif

}  // namespace

CBase64::CBase64() = default;
CBase64::CBase64(const CBase64& other) : CMIMECode() { *this = other; }

CBase64& CBase64::operator=(const CBase64& other) {
  m_nLineLength = other.m_nLineLength;
  m_decode = other.m_decode;
  m_encode = other.m_encode;
  return *this;
}

CBase64::~CBase64() = default;

void CBase64::SetLineLength(int length) {
  if (length <= 0) {
    m_nLineLength = 0;
    return;
  }
  m_nLineLength = length < 4 ? 4 : length - length % 4;
}

int CBase64::TransferDecode(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int more) {
  return TransferDecodeView(in.View(), out, state, more);
}

int CBase64::TransferDecodeView(std::string_view in, CBufferEx<char>& out, LONG& state, int more) {
  state = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(in.data());
  const int n = static_cast<int>(in.size());
  // Room for every byte this input can give and one more (a quantum is stored as four bytes), written in place
  // (appending byte by byte costs more than decoding).
  const int start = out.GetLength();
  char* const begin = out.GetBufferSetLength(start + n / 4 * 3 + 4) + start;
  char* dst = begin;
  [[maybe_unused]] char* const roomEnd = begin + n / 4 * 3 + 4;
  // The state in locals: stores through the output's char pointer would make the compiler read members again.
  int quadPos = m_decode.quadPos;
  unsigned leftChar = m_decode.leftChar;
  int pads = m_decode.pads;
  bool done = m_decode.done;
#if defined(__x86_64__)
  const bool windows = WindowsUsable();
  const bool wide = WideWindowsUsable();
#endif
  for (int i = 0; i < n && !done; ++i) {
#if defined(__x86_64__)
    // Most of every line, 16 characters at a time.
    if (windows && quadPos == 0) {
      const int taken =
          wide ? DecodeWideWindows(p + i, n - i, dst, roomEnd) : DecodeWindows(p + i, n - i, dst, roomEnd);
      i += taken;
      if (taken > 0) pads = 0;
    }
#endif
    // Whole quanta of four data characters (the rest of every line) go at once.
    while (quadPos == 0 && i + 4 <= n) {
      const uint32_t quantum =
          kQuantum.at[0][p[i]] | kQuantum.at[1][p[i + 1]] | kQuantum.at[2][p[i + 2]] | kQuantum.at[3][p[i + 3]];
      if ((quantum & kNotData) != 0) break;
      const uint32_t bytes = __builtin_bswap32(quantum << 8);  // the three bytes first in memory
      std::memcpy(dst, &bytes, 4);
      dst += 3;
      pads = 0;
      i += 4;
    }
    if (i >= n) break;
    if (p[i] == '=') {
      // Padding ends the data only after a quantum's second character and only when it completes the quantum.
      if (quadPos >= 2 && quadPos + ++pads >= 4) done = true;
      continue;
    }
    const int v = CharValue(p[i]);
    if (v < 0) continue;
    pads = 0;
    switch (quadPos) {
      case 0:
        leftChar = static_cast<unsigned>(v);
        quadPos = 1;
        break;
      case 1:
        *dst++ = static_cast<char>((leftChar << 2) | (static_cast<unsigned>(v) >> 4));
        leftChar = static_cast<unsigned>(v) & 0x0F;
        quadPos = 2;
        break;
      case 2:
        *dst++ = static_cast<char>((leftChar << 4) | (static_cast<unsigned>(v) >> 2));
        leftChar = static_cast<unsigned>(v) & 0x03;
        quadPos = 3;
        break;
      default:
        *dst++ = static_cast<char>((leftChar << 6) | static_cast<unsigned>(v));
        leftChar = 0;
        quadPos = 0;
        break;
    }
  }
  out.SetLength(start + static_cast<int>(dst - begin));
  // A body cut inside a quantum keeps the bytes already complete; the odd bits are dropped.
  if (!more) {
    m_decode = DecodeState();
  } else {
    m_decode.quadPos = quadPos;
    m_decode.leftChar = leftChar;
    m_decode.pads = pads;
    m_decode.done = done;
  }
  return 1;
}

void CBase64::EmitQuantum(const unsigned char* bytes, int count, CBufferEx<char>& out) {
  EncodeState& s = m_encode;
  if (m_nLineLength > 0 && s.column + 4 > m_nLineLength) {
    out.Append("\r\n", 2);
    s.column = 0;
  }
  const unsigned b0 = bytes[0];
  const unsigned b1 = count > 1 ? bytes[1] : 0;
  const unsigned b2 = count > 2 ? bytes[2] : 0;
  char quad[4];
  quad[0] = kAlphabet[b0 >> 2];
  quad[1] = kAlphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
  quad[2] = count > 1 ? kAlphabet[((b1 & 0x0F) << 2) | (b2 >> 6)] : '=';
  quad[3] = count > 2 ? kAlphabet[b2 & 0x3F] : '=';
  out.Append(quad, 4);
  s.column += 4;
  s.wroteAny = true;
}

int CBase64::TransferEncode(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int last) {
  state = 0;
  EncodeState& s = m_encode;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(in.GetData());
  const int n = in.GetLength();
  int i = 0;
  // Complete a quantum begun by the previous call.
  while (s.pendingCount > 0 && i < n) {
    s.pending[s.pendingCount++] = p[i++];
    if (s.pendingCount == 3) {
      EmitQuantum(s.pending, 3, out);
      s.pendingCount = 0;
    }
  }
  for (; i + 3 <= n; i += 3) EmitQuantum(p + i, 3, out);
  for (; i < n; ++i) s.pending[s.pendingCount++] = p[i];
  if (last) {
    if (s.pendingCount > 0) EmitQuantum(s.pending, s.pendingCount, out);
    if (m_nLineLength > 0 && s.wroteAny) out.Append("\r\n", 2);
    m_encode = EncodeState();
  }
  return 1;
}

void CBase64::Reset() {
  m_decode = DecodeState();
  m_encode = EncodeState();
}

BOOL CBase64::CopyFrom(const CMIMECode& source) {
  if (!source.IsKindOf(RUNTIME_CLASS(CBase64))) return FALSE;
  *this = static_cast<const CBase64&>(source);
  return TRUE;
}
