// The quoted-printable transfer codec, body and header forms; see QuotPrint.h.
#include "family/textcodec/QuotPrint.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "family/bytebuf/BufferEx.h"
#include "family/textcodec/CpuFeatures.h"

IMPLEMENT_DYNCREATE(CQuotPrint, CMIMECode)

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Hex digit values by byte (either case), -1 for any other byte.
struct HexTable {
  signed char value[256];
  constexpr HexTable() : value() {
    for (int i = 0; i < 256; ++i) value[i] = -1;
    for (int i = 0; i < 10; ++i) value['0' + i] = static_cast<signed char>(i);
    for (int i = 0; i < 6; ++i) {
      value['A' + i] = static_cast<signed char>(10 + i);
      value['a' + i] = static_cast<signed char>(10 + i);
    }
  }
};
constexpr HexTable kHexValues;

inline int HexValue(char c) { return kHexValues.value[static_cast<unsigned char>(c)]; }

#if defined(__x86_64__)
// Shuffle indices that gather the bytes of eight that are kept (a set bit) to the front, for eight bytes that
// start at `from` in sixteen.
struct KeepShuffles {
  unsigned char of[256][8];
  constexpr explicit KeepShuffles(int from) : of() {
    for (int bits = 0; bits < 256; ++bits) {
      int at = 0;
      for (int k = 0; k < 8; ++k) {
        if ((bits >> k) & 1) of[bits][at++] = static_cast<unsigned char>(from + k);
      }
      while (at < 8) of[bits][at++] = 0x80;  // a zero byte, past what is kept
    }
  }
};
constexpr KeepShuffles kKeep(0);
constexpr KeepShuffles kKeepHigh(8);

// Hex digit values of 16 bytes and which bytes are hex digits (either case); signed compares, so bytes from
// 128 up are no digits.
__attribute__((target("ssse3,popcnt"))) inline __m128i HexDigits(__m128i v, __m128i& isHex) {
  const __m128i digit = _mm_sub_epi8(v, _mm_set1_epi8('0'));
  const __m128i isDigit =
      _mm_and_si128(_mm_cmpgt_epi8(digit, _mm_set1_epi8(-1)), _mm_cmplt_epi8(digit, _mm_set1_epi8(10)));
  const __m128i letter = _mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  const __m128i isLetter =
      _mm_and_si128(_mm_cmpgt_epi8(letter, _mm_set1_epi8(-1)), _mm_cmplt_epi8(letter, _mm_set1_epi8(6)));
  isHex = _mm_or_si128(isDigit, isLetter);
  return _mm_or_si128(_mm_and_si128(digit, isDigit), _mm_and_si128(_mm_add_epi8(letter, _mm_set1_epi8(10)), isLetter));
}

// Decodes the 16 bytes at p (looking at two more) without a branch on what they hold, when every "=" among them
// starts an escape or a soft break ("=" CR LF or "=" LF): each byte's escape is decoded in place and the bytes
// that go are squeezed out. Returns how many input bytes it took (16, or up to 18 when the last escape or break
// reaches past them), `out` moved past what it wrote (it writes 16 bytes, the output has room); 0 when an "=" of
// another form leaves the window to the byte loop.
__attribute__((target("ssse3,popcnt"))) int DecodeWindow(const char* p, char*& out) {
  const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i eq = _mm_cmpeq_epi8(v0, _mm_set1_epi8('='));
  const unsigned eqBits = static_cast<unsigned>(_mm_movemask_epi8(eq));
  if (eqBits == 0) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v0);
    out += 16;
    return 16;
  }
  const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
  __m128i hex1;
  __m128i hex2;
  const __m128i high = HexDigits(v1, hex1);
  const __m128i low = HexDigits(v2, hex2);
  const __m128i escape = _mm_and_si128(eq, _mm_and_si128(hex1, hex2));
  const __m128i lineFeed1 = _mm_cmpeq_epi8(v1, _mm_set1_epi8('\n'));
  const __m128i crlf = _mm_and_si128(_mm_cmpeq_epi8(v1, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v2, _mm_set1_epi8('\n')));
  const unsigned escapes = static_cast<unsigned>(_mm_movemask_epi8(escape));
  const unsigned breaks3 = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(eq, crlf)));
  const unsigned breaks2 = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(eq, lineFeed1)));
  if ((escapes | breaks3 | breaks2) != eqBits) return 0;
  // The bytes that go: the digits of every escape, whole soft breaks.
  const unsigned drop = (escapes << 1) | (escapes << 2) | breaks3 | (breaks3 << 1) | (breaks3 << 2) | breaks2 |
                        (breaks2 << 1);
  const unsigned keep = ~drop & 0xFFFFu;
  const __m128i value = _mm_or_si128(_mm_slli_epi16(high, 4), low);  // digits are below 16: no bits cross bytes
  const __m128i decoded = _mm_or_si128(_mm_and_si128(escape, value), _mm_andnot_si128(escape, v0));
  __m128i indices = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kKeep.of[keep & 0xFF]));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(decoded, indices));
  out += __builtin_popcount(keep & 0xFF);
  indices = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kKeepHigh.of[keep >> 8]));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(decoded, indices));
  out += __builtin_popcount(keep >> 8);
  return 16 + __builtin_popcount(drop >> 16);
}

bool WindowsUsable() { return textcodec::cpu::HasSsse3() && textcodec::cpu::HasPopcnt(); }

// Hex digits by nibble, for 32 bytes: the kinds of digit a low and a high nibble allow (1: 0-9, 2: A-F or a-f;
// a byte is a digit when its two nibbles allow a kind in common), and what a letter adds to its low nibble (9).
alignas(16) constexpr unsigned char kLowKinds[16] = {1, 3, 3, 3, 3, 3, 3, 1, 1, 1, 0, 0, 0, 0, 0, 0};
alignas(16) constexpr unsigned char kHighKinds[16] = {0, 0, 0, 1, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
alignas(16) constexpr unsigned char kLetterAdds[16] = {0, 0, 0, 0, 9, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// A 16-entry table in both lanes, for shuffles that look bytes up by nibble.
__attribute__((target("avx2"))) inline __m256i NibbleTable(const unsigned char (&table)[16]) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table)));
}

// The eight bytes of `v` that `keep` marks, gathered to `out` by `shuffles` (those of the half they are in);
// `out` moves past them.
__attribute__((target("ssse3,popcnt"))) inline void StoreKept(__m128i v, unsigned keep, const KeepShuffles& shuffles,
                                                              char*& out) {
  const __m128i indices = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(shuffles.of[keep]));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(v, indices));
  out += __builtin_popcount(keep);
}

// DecodeWindow for 32 bytes (looking at two more): text dense with escapes takes half the steps.
__attribute__((target("avx2,popcnt"))) inline int DecodeWindow32(const char* p, char*& out) {
  const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i eq = _mm256_cmpeq_epi8(v0, _mm256_set1_epi8('='));
  const uint64_t eqBits = static_cast<uint32_t>(_mm256_movemask_epi8(eq));
  if (eqBits == 0) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v0);
    out += 32;
    return 32;
  }
  const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
  const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2));
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i low1 = _mm256_and_si256(v1, nibble);
  const __m256i high1 = _mm256_and_si256(_mm256_srli_epi16(v1, 4), nibble);
  const __m256i low2 = _mm256_and_si256(v2, nibble);
  const __m256i high2 = _mm256_and_si256(_mm256_srli_epi16(v2, 4), nibble);
  const __m256i lowKinds = NibbleTable(kLowKinds);
  const __m256i highKinds = NibbleTable(kHighKinds);
  const __m256i kind1 = _mm256_and_si256(_mm256_shuffle_epi8(lowKinds, low1), _mm256_shuffle_epi8(highKinds, high1));
  const __m256i kind2 = _mm256_and_si256(_mm256_shuffle_epi8(lowKinds, low2), _mm256_shuffle_epi8(highKinds, high2));
  const __m256i notBoth = _mm256_cmpeq_epi8(_mm256_min_epu8(kind1, kind2), _mm256_setzero_si256());
  const __m256i escape = _mm256_andnot_si256(notBoth, eq);
  const __m256i lineFeed1 = _mm256_cmpeq_epi8(v1, _mm256_set1_epi8('\n'));
  const __m256i crlf =
      _mm256_and_si256(_mm256_cmpeq_epi8(v1, _mm256_set1_epi8('\r')), _mm256_cmpeq_epi8(v2, _mm256_set1_epi8('\n')));
  const uint64_t escapes = static_cast<uint32_t>(_mm256_movemask_epi8(escape));
  const uint64_t breaks3 = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(eq, crlf)));
  const uint64_t breaks2 = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(eq, lineFeed1)));
  // Every "=" is an escape or a soft break; what goes is one byte after each, two after an escape or a three-byte
  // break, and the "=" of a break.
  const uint64_t threeLong = escapes | breaks3;
  const uint64_t any = threeLong | breaks2;
  if (any != eqBits) return 0;
  const uint64_t drop = (any << 1) | (threeLong << 2) | breaks3 | breaks2;
  const auto keep = static_cast<uint32_t>(~drop);
  // The first digit's value shifted up by four: the bits a shift moves into the next byte are cleared with the
  // low nibbles (what is not an escape's is not used).
  const __m256i letterAdds = NibbleTable(kLetterAdds);
  const __m256i first = _mm256_add_epi8(low1, _mm256_shuffle_epi8(letterAdds, high1));
  const __m256i second = _mm256_add_epi8(low2, _mm256_shuffle_epi8(letterAdds, high2));
  const __m256i value = _mm256_or_si256(_mm256_andnot_si256(nibble, _mm256_slli_epi16(first, 4)), second);
  const __m256i decoded = _mm256_blendv_epi8(v0, value, escape);
  const __m128i lower = _mm256_castsi256_si128(decoded);
  const __m128i upper = _mm256_extracti128_si256(decoded, 1);
  StoreKept(lower, keep & 0xFF, kKeep, out);
  StoreKept(lower, (keep >> 8) & 0xFF, kKeepHigh, out);
  StoreKept(upper, (keep >> 16) & 0xFF, kKeep, out);
  StoreKept(upper, keep >> 24, kKeepHigh, out);
  return 32 + __builtin_popcountll(drop >> 32);
}

// Wide windows from p[i] for as long as they fit in the block and decide; returns where they stopped. One loop
// around the inlined window keeps its constants and the cursor in registers.
__attribute__((target("avx2,popcnt"))) int DecodeWindows32(const char* p, int i, int n, char*& cursor) {
  char* out = cursor;
  while (i + 34 <= n) {
    const int took = DecodeWindow32(p + i, out);
    if (took == 0) break;
    i += took;
  }
  cursor = out;
  return i;
}

bool WideWindowsUsable() { return WindowsUsable() && textcodec::cpu::HasAvx2(); }
#endif

// Decodes body text from p[i]: text runs are copied up to the next "=", escapes and soft breaks "=" CR LF whole
// within the block are decoded; stops at n or at an "=" that the byte loop must decide (another form, or one too
// near the block's end). The output has room: it never passes the input (plus an escape left open before).
inline int DecodeBodyRun(const char* p, int i, int n, char*& cursor) {
  char* out = cursor;  // a local cursor: the caller's lives in memory
#if defined(__x86_64__)
  const bool windows = WindowsUsable();
  const bool wide = WideWindowsUsable();
#endif
  for (;;) {
#if defined(__x86_64__)
    if (windows) {
      while (i + 18 <= n) {
        // Wide windows where they fit and decide; else one narrow one (an odd "=" may lie in the other half).
        if (wide) i = DecodeWindows32(p, i, n, out);
        if (i + 18 > n) break;
        const int took = DecodeWindow(p + i, out);
        if (took == 0) break;
        i += took;
      }
    }
#endif
#if defined(__SSE2__)
    const __m128i equals = _mm_set1_epi8('=');
    while (i + 16 <= n) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
      const unsigned found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, equals)));
      if (found != 0) {
        const int before = __builtin_ctz(found);
        out += before;
        i += before;
        break;
      }
      i += 16;
      out += 16;
    }
#endif
    while (i < n && p[i] != '=') *out++ = p[i++];
    while (i + 2 < n && p[i] == '=') {
      const int high = HexValue(p[i + 1]);
      const int low = HexValue(p[i + 2]);
      if ((high | low) >= 0) {
        *out++ = static_cast<char>(high * 16 + low);
      } else if (p[i + 1] != '\r' || p[i + 2] != '\n') {
        break;
      }
      i += 3;
    }
    if (i >= n || p[i] == '=') {
      cursor = out;
      return i;
    }
  }
}

// Characters an RFC 2047 "Q" word may carry as they are (strchr would also find the NUL that ends its set).
bool IsHeaderSafe(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         (c != 0 && std::strchr("!*+-/", c) != nullptr);
}

}  // namespace

CQuotPrint::CQuotPrint() = default;
CQuotPrint::CQuotPrint(BOOL headerMode) : m_bHeader(headerMode ? TRUE : FALSE) {}
CQuotPrint::CQuotPrint(const CQuotPrint& other) : CMIMECode() { *this = other; }

CQuotPrint& CQuotPrint::operator=(const CQuotPrint& other) {
  m_bHeader = other.m_bHeader;
  m_decode = other.m_decode;
  m_encode = other.m_encode;
  return *this;
}

CQuotPrint::~CQuotPrint() = default;

void CQuotPrint::SetHeaderMode(BOOL headerMode) { m_bHeader = headerMode ? TRUE : FALSE; }

void CQuotPrint::DecodeText(char c, char*& out) {
  if (c == '=') {
    m_decode.phase = DecodePhase::AfterEquals;
  } else if (m_bHeader && c == '_') {
    *out++ = ' ';
  } else {
    *out++ = c;
  }
}

void CQuotPrint::DecodeByte(char c, char*& out) {
  DecodeState& s = m_decode;
  switch (s.phase) {
    case DecodePhase::Text:
      DecodeText(c, out);
      break;
    case DecodePhase::AfterEquals:
      s.phase = DecodePhase::Text;
      if (c == '\n') {
        // soft line break
      } else if (c == '\r') {
        s.phase = DecodePhase::SkipToLineFeed;
      } else if (c == '=') {
        *out++ = '=';
      } else if (HexValue(c) >= 0) {
        s.firstHex = c;
        s.phase = DecodePhase::AfterEqualsHex;
      } else {
        *out++ = '=';
        DecodeText(c, out);
      }
      break;
    case DecodePhase::AfterEqualsHex:
      s.phase = DecodePhase::Text;
      if (HexValue(c) >= 0) {
        *out++ = static_cast<char>(HexValue(s.firstHex) * 16 + HexValue(c));
      } else {
        // Not an escape: the "=" and the digit stay as they were.
        *out++ = '=';
        *out++ = s.firstHex;
        DecodeText(c, out);
      }
      break;
    case DecodePhase::SkipToLineFeed:
      if (c == '\n') s.phase = DecodePhase::Text;
      break;
  }
}

int CQuotPrint::TransferDecode(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int more) {
  return TransferDecodeView(in.View(), out, state, more);
}

int CQuotPrint::TransferDecodeView(std::string_view in, CBufferEx<char>& out, LONG& state, int more) {
  state = 0;
  const char* p = in.data();
  const int n = static_cast<int>(in.size());
  // Decoding never grows the text: each input byte gives at most one output byte, plus the two of an escape
  // left open by the previous block.
  const int had = out.GetLength();
  char* const begin = out.GetBufferSetLength(had + n + 2) + had;
  char* cursor = begin;
  for (int i = 0; i < n;) {
    if (m_decode.phase == DecodePhase::Text) {
      if (m_bHeader) {
        // Copy the run of plain text up to the next "=" or "_" at once.
        int end = i;
        while (end < n && p[end] != '=' && p[end] != '_') ++end;
        std::memcpy(cursor, p + i, static_cast<size_t>(end - i));
        cursor += end - i;
        i = end;
      } else {
        i = DecodeBodyRun(p, i, n, cursor);
      }
      if (i == n) break;
    }
    DecodeByte(p[i++], cursor);
  }
  if (!more) {
    if (m_decode.phase == DecodePhase::AfterEqualsHex) {
      *cursor++ = '=';
      *cursor++ = m_decode.firstHex;
    }
    m_decode = DecodeState();
  }
  out.ReleaseBuffer(had + static_cast<int>(cursor - begin));
  return 1;
}

namespace {

// What the body encoder does with a byte when nothing is held: written as it is, held (a blank, which is encoded
// only when a line break or the end follows it; a CR, which is a line break only when an LF follows), or escaped.
enum ByteClass : unsigned char { kLiteral, kBlank, kReturn, kEscaped };

struct ByteClasses {
  unsigned char of[256];
  constexpr ByteClasses() : of() {
    for (int b = 0; b < 256; ++b) of[b] = b >= 33 && b <= 126 && b != '=' ? kLiteral : kEscaped;
    of[static_cast<unsigned char>(' ')] = kBlank;
    of[static_cast<unsigned char>('\t')] = kBlank;
    of[static_cast<unsigned char>('\r')] = kReturn;
  }
};
constexpr ByteClasses kClasses;

// The two hex digits of every byte, for one store an escape.
struct HexPairs {
  char of[256][2];
  constexpr HexPairs() : of() {
    for (int b = 0; b < 256; ++b) {
      of[b][0] = kHex[b >> 4];
      of[b][1] = kHex[b & 0x0F];
    }
  }
};
constexpr HexPairs kHexPairs;

// Every byte's escape ("=" and two hex digits) padded to four bytes, so that one four-byte copy writes it (the
// fourth byte is overwritten by what follows; the room kept for the worst case has more than one byte to spare).
struct EscapeWords {
  char of[256][4];
  constexpr EscapeWords() : of() {
    for (int b = 0; b < 256; ++b) {
      of[b][0] = '=';
      of[b][1] = kHex[b >> 4];
      of[b][2] = kHex[b & 0x0F];
    }
  }
};
constexpr EscapeWords kEscapeWords;

#if defined(__SSE2__)
// Which of the 16 bytes at `p` are printable (other than "=") and which are blanks, one bit each.
struct PlainBits {
  unsigned printable;
  unsigned blank;
};

inline PlainBits PlainBitsOf(const char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Signed compares: bytes from 128 up are negative, so not above 32.
  const __m128i printable =
      _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('=')),
                       _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(32)), _mm_cmplt_epi8(v, _mm_set1_epi8(127))));
  const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
  return {static_cast<unsigned>(_mm_movemask_epi8(printable)), static_cast<unsigned>(_mm_movemask_epi8(blank))};
}
#endif

// Where the first byte from p[i] on (before `limit`) that is neither printable nor a blank is, or `limit`.
inline int PlainEnd(const char* p, int i, int limit) {
#if defined(__SSE2__)
  while (limit - i >= 16) {
    const PlainBits bits = PlainBitsOf(p + i);
    const unsigned other = ~(bits.printable | bits.blank) & 0xFFFFu;
    if (other != 0) return i + __builtin_ctz(other);
    i += 16;
  }
#endif
  while (i < limit) {
    const unsigned char kind = kClasses.of[static_cast<unsigned char>(p[i])];
    if (kind != kLiteral && kind != kBlank) break;
    ++i;
  }
  return i;
}

// Copies to `out` the bytes from `p` (at most `limit`) that go out as they are, found 16 at a time: printable
// bytes and blanks up to the last printable byte before the first other byte (a blank is written as it is only
// when a printable character follows it on the same line, which the byte loop decides for blanks at the end).
// Returns how many; whole steps of 16 are stored, so `out` needs room for 16 bytes more than that.
inline int PlainRun(const char* p, int limit, char* out) {
  int done = 0;
#if defined(__SSE2__)
  while (limit - done >= 16) {
    const PlainBits bits = PlainBitsOf(p + done);
    const unsigned printableBits = bits.printable;
    const unsigned plainBits = printableBits | bits.blank;
    const int leading = __builtin_ctz(~plainBits | 0x10000u);  // plain bytes before the first other one
    const unsigned kept = printableBits & ((1u << leading) - 1);
    if (kept == 0) break;
    const int length = 32 - __builtin_clz(kept);  // up to and with the last printable byte among them
    std::memcpy(out + done, p + done, 16);
    done += length;
    // Blanks that end a step of plain bytes are looked at again with what follows them.
    if (leading < 16) break;
  }
#else
  (void)p;
  (void)limit;
  (void)out;
#endif
  return done;
}

// Copies the bytes from p[i] up to `end` that go out as they are, and stops at the first that does not (or at
// `end`): whole steps of PlainRun, then the byte loop over the next 16 bytes at most, and again.
inline void CopyPlain(const char* p, int& i, int end, char*& cursor) {
  for (;;) {
    // Room: every input byte left has three output bytes kept for it (see TransferEncode).
    const int run = PlainRun(p + i, end - i, cursor);
    cursor += run;
    i += run;
    const int stop = end - i > 16 ? i + 16 : end;
    while (i < stop) {
      const unsigned char kind = kClasses.of[static_cast<unsigned char>(p[i])];
      if (kind == kLiteral) {
        *cursor++ = p[i++];
      } else if (kind == kBlank && i + 1 < end && kClasses.of[static_cast<unsigned char>(p[i + 1])] == kLiteral) {
        // A blank with a printable character after it on the same line goes out as it is.
        cursor[0] = p[i];
        cursor[1] = p[i + 1];
        cursor += 2;
        i += 2;
      } else {
        return;
      }
    }
    if (i >= end) return;
  }
}

// The body encoder's state in locals while a block is encoded, writing through a cursor into room reserved for
// the worst case (see TransferEncode).
struct BodyWriter {
  char* out;
  int column;
  char pendingSpace;
  bool pendingCR;

  // Keeps room for the "=" of a soft break, so no line exceeds kMaxLineLength.
  void MakeRoom(int length) {
    if (column + length <= CQuotPrint::kMaxLineLength - 1) return;
    out[0] = '=';
    out[1] = '\r';
    out[2] = '\n';
    out += 3;
    column = 0;
  }
  void Literal(char c) {
    MakeRoom(1);
    *out++ = c;
    ++column;
  }
  void Escape(unsigned char b) {
    MakeRoom(3);
    out[0] = '=';
    std::memcpy(out + 1, kHexPairs.of[b], 2);
    out += 3;
    column += 3;
  }
  // Bytes that all go out as they are: each line filled to its limit, a soft break before the byte that would
  // pass it.
  void Literals(const char* p, int length) {
    while (length > 0) {
      if (column >= CQuotPrint::kMaxLineLength - 1) {
        out[0] = '=';
        out[1] = '\r';
        out[2] = '\n';
        out += 3;
        column = 0;
      }
      const int room = CQuotPrint::kMaxLineLength - 1 - column;
      const int take = length < room ? length : room;
      std::memcpy(out, p, static_cast<size_t>(take));
      out += take;
      column += take;
      p += take;
      length -= take;
    }
  }
  // A run of bytes that are all escaped, from p[i] up to the first other byte (or `n`): as many escapes as the
  // line holds go out without a check each, then a soft break, and again. Returns where the run ends.
  int EscapeRun(const char* p, int i, int n) {
    for (;;) {
      const int fit = (CQuotPrint::kMaxLineLength - 1 - column) / 3;
      int k = 0;
      while (k < fit && i < n && kClasses.of[static_cast<unsigned char>(p[i])] == kEscaped) {
        std::memcpy(out, kEscapeWords.of[static_cast<unsigned char>(p[i++])], 4);
        out += 3;
        ++k;
      }
      column += 3 * k;
      if (i >= n || kClasses.of[static_cast<unsigned char>(p[i])] != kEscaped) return i;
      out[0] = '=';
      out[1] = '\r';
      out[2] = '\n';
      out += 3;
      column = 0;
    }
  }
  // The bulk of a block with nothing held, each byte with the two after it in view: a blank is escaped only
  // before a CR LF, a CR is a line break only before an LF. Stops two bytes before the end (what they hold is
  // left to the byte way) and returns where.
  int Bulk(const char* p, int i, int n) {
    const int limit = n - 2;
    while (i < limit) {
      const int k = PlainEnd(p, i, limit);
      if (k == limit) {
        // The fate of a blank last in view is decided with what follows it.
        const int end = kClasses.of[static_cast<unsigned char>(p[k - 1])] == kBlank ? k - 1 : k;
        Literals(p + i, end - i);
        return end;
      }
      // p[k] is a CR or a byte that is escaped, and p[k + 1] is in view.
      const bool lineBreak = p[k] == '\r' && p[k + 1] == '\n';
      const int end = lineBreak && k > i && kClasses.of[static_cast<unsigned char>(p[k - 1])] == kBlank ? k - 1 : k;
      Literals(p + i, end - i);
      if (end < k) Escape(static_cast<unsigned char>(p[end]));  // a blank would be lost before the line break
      if (lineBreak) {
        out[0] = '\r';
        out[1] = '\n';
        out += 2;
        column = 0;
        i = k + 2;
      } else if (p[k] == '\r') {
        Escape('\r');
        i = k + 1;
      } else {
        i = EscapeRun(p, k, n);
      }
    }
    return i;
  }
  void FlushSpace(bool encode) {
    if (pendingSpace == 0) return;
    const char c = pendingSpace;
    pendingSpace = 0;
    if (encode) Escape(static_cast<unsigned char>(c));
    else Literal(c);
  }
  // A byte after a held CR or blank.
  void HeldByte(char c) {
    if (pendingCR) {
      pendingCR = false;
      if (c == '\n') {
        // A hard line break: a blank before it would be lost in transport, so it is encoded.
        FlushSpace(true);
        out[0] = '\r';
        out[1] = '\n';
        out += 2;
        column = 0;
        return;
      }
      FlushSpace(false);
      Escape('\r');
    }
    // A blank held before a CR waits for what follows the CR.
    if (c == '\r') {
      pendingCR = true;
      return;
    }
    FlushSpace(false);
    Byte(c);
  }
  // A byte with nothing held.
  void Byte(char c) {
    const unsigned char b = static_cast<unsigned char>(c);
    switch (kClasses.of[b]) {
      case kLiteral:
        Literal(c);
        break;
      case kBlank:
        pendingSpace = c;
        break;
      case kReturn:
        pendingCR = true;
        break;
      default:
        Escape(b);
        break;
    }
  }
};

}  // namespace

int CQuotPrint::TransferEncode(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int last) {
  state = 0;
  const char* p = in.GetData();
  const int n = in.GetLength();
  if (m_bHeader) {
    for (int i = 0; i < n; ++i) {
      const unsigned char b = static_cast<unsigned char>(p[i]);
      if (b == ' ') {
        out.AppendChar('_');
      } else if (IsHeaderSafe(b)) {
        out.AppendChar(static_cast<char>(b));
      } else {
        const char escape[3] = {'=', kHex[b >> 4], kHex[b & 0x0F]};
        out.Append(escape, 3);
      }
    }
    return 1;
  }
  // Worst case: every byte escaped (3), the held CR and blank of the previous call (6), a soft break before
  // every token (3 per token, a token being at least one character of a 75-character line).
  const int64_t tokens = static_cast<int64_t>(n) + 2;
  const int64_t room = tokens * 3 + (tokens * 3 / (kMaxLineLength - 4) + 2) * 3 + 4;
  const int had = out.GetLength();
  if (room > out.MaxLength() - had) throw std::length_error("CQuotPrint: output too long");
  char* const begin = out.GetBufferSetLength(had + static_cast<int>(room)) + had;
  BodyWriter w{begin, m_encode.column, m_encode.pendingSpace, m_encode.pendingCR};
  int i = 0;
  while (i < n && (w.pendingCR || w.pendingSpace != 0)) w.HeldByte(p[i++]);
  i = w.Bulk(p, i, n);
  while (i < n) {
    if (w.pendingCR || w.pendingSpace != 0) {
      w.HeldByte(p[i++]);
      continue;
    }
    // Escaped bytes come in runs (every byte of a character beyond ASCII): the run goes straight to its escapes.
    if (kClasses.of[static_cast<unsigned char>(p[i])] == kEscaped) {
      do {
        w.Escape(static_cast<unsigned char>(p[i++]));
      } while (i < n && kClasses.of[static_cast<unsigned char>(p[i])] == kEscaped);
      continue;
    }
    // The run of printable characters that fits on the line is copied in one tight loop.
    const int room = kMaxLineLength - 1 - w.column;
    const int end = n - i < room ? n : i + (room > 0 ? room : 0);
    const int start = i;
    char* cursor = w.out;
    CopyPlain(p, i, end, cursor);
    w.out = cursor;
    w.column += i - start;
    if (i < n) w.Byte(p[i++]);
  }
  if (last) {
    if (w.pendingCR) {
      w.FlushSpace(false);
      w.Escape('\r');
    }
    w.FlushSpace(true);
    m_encode = EncodeState();
  } else {
    m_encode = EncodeState{w.column, w.pendingSpace, w.pendingCR};
  }
  char* const cursor = w.out;
  out.ReleaseBuffer(had + static_cast<int>(cursor - begin));
  return 1;
}

void CQuotPrint::Reset() {
  m_decode = DecodeState();
  m_encode = EncodeState();
}

BOOL CQuotPrint::CopyFrom(const CMIMECode& source) {
  if (!source.IsKindOf(RUNTIME_CLASS(CQuotPrint))) return FALSE;
  *this = static_cast<const CQuotPrint&>(source);
  return TRUE;
}
