// Charset conversion for mail text through ICU; see CharsetConvert.h.
//
// ICU's own substitute for an undecodable byte is U+001A in single-byte charsets, which reads as a control
// character and can hide that anything was wrong; our callback writes U+FFFD for every undecodable sequence.
#include "family/textcodec/CharsetConvert.h"

#include <strings.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "family/textcodec/CpuFeatures.h"
#include "platform/win/CodePage.h"
#include "platform/win/Utf8.h"

namespace textcodec {

namespace {

constexpr wchar_t kReplacement = 0xFFFD;

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

std::string Normalise(std::string_view charset) {
  size_t first = 0;
  size_t last = charset.size();
  auto strip = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"' || c == '\''; };
  while (first < last && strip(charset[first])) ++first;
  while (last > first && strip(charset[last - 1])) --last;
  std::string name(charset.substr(first, last - first));
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

Converter Open(const std::string& name) {
  if (name.empty()) return nullptr;
  UErrorCode err = U_ZERO_ERROR;
  Converter cnv(ucnv_open(name.c_str(), &err));
  if (U_FAILURE(err)) return nullptr;
  return cnv;
}

bool IsUnicodeType(UConverterType type) {
  switch (type) {
    case UCNV_UTF8:
    case UCNV_CESU8:
    case UCNV_UTF16_BigEndian:
    case UCNV_UTF16_LittleEndian:
    case UCNV_UTF16:
    case UCNV_UTF32_BigEndian:
    case UCNV_UTF32_LittleEndian:
    case UCNV_UTF32:
    case UCNV_UTF7:
      return true;
    default:
      return false;
  }
}

// Mail labels whose text is written, in practice, in a superset charset.
std::string DecodingName(const std::string& name) {
  static const char* const kLatin1[] = {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "l1", "cp819",
                                        "ibm819", "iso-ir-100", "csisolatin1"};
  static const char* const kGb2312[] = {"gb2312", "gb_2312-80", "csgb2312", "euc-cn", "x-euc-cn", "chinese"};
  for (const char* label : kLatin1) {
    if (name == label) return "windows-1252";
  }
  for (const char* label : kGb2312) {
    if (name == label) return "gbk";
  }
  return name;
}

// Mail labels whose ICU table writes vendor extensions that a reader of the label does not know (IBM kanji rows
// in EUC-JP, the Windows-874 additions in TIS-620): written with the standard table, so text outside it is
// found not to fit. Reading keeps the wider table.
std::string EncodingName(const std::string& name) {
  if (name == "euc-jp" || name == "x-euc-jp" || name == "eucjp") return "ibm-954";
  if (name == "tis-620" || name == "tis620") return "iso-8859-11";
  return name;
}

bool IsHz(std::string_view charset) {
  Converter cnv = Open(Normalise(charset));
  return cnv && ucnv_getType(cnv.get()) == UCNV_HZ;
}

// HZ (RFC 1843) written here: ICU's writer puts "~}" in front of leading ASCII and leaves text that ends in
// Chinese in GB mode, which strict readers refuse. GB2312 characters stand between "~{" and "~}" with their high
// bits cleared, "~" is doubled, and the text ends in ASCII. A character GB2312 lacks becomes "?" and sets `lossy`.
std::string WideToHz(std::wstring_view text, bool& lossy) {
  lossy = false;
  std::string out;
  Converter gb = Open("gb2312");
  UErrorCode err = U_ZERO_ERROR;
  if (gb) ucnv_setFromUCallBack(gb.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  bool inGb = false;
  const auto shift = [&](bool toGb) {
    if (inGb != toGb) out += toGb ? "~{" : "~}";
    inGb = toGb;
  };
  for (const wchar_t c : text) {
    if (c < 0x80) {
      shift(false);
      out += c == L'~' ? "~~" : std::string(1, static_cast<char>(c));
      continue;
    }
    char bytes[8];
    int32_t length = 0;
    err = U_ZERO_ERROR;
    const UChar unit = static_cast<UChar>(c);
    if (gb && c <= 0xFFFF) length = ucnv_fromUChars(gb.get(), bytes, sizeof bytes, &unit, 1, &err);
    const auto high = [&](int i) { return static_cast<unsigned char>(bytes[i]) >= 0xA1; };
    if (!gb || c > 0xFFFF || U_FAILURE(err) || length != 2 || !high(0) || !high(1)) {
      lossy = true;
      shift(false);
      out += '?';
      continue;
    }
    shift(true);
    out += static_cast<char>(bytes[0] & 0x7F);
    out += static_cast<char>(bytes[1] & 0x7F);
  }
  shift(false);
  return out;
}

void ToUnicodeReplacing(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                        UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
  *err = U_ZERO_ERROR;
  const UChar replacement = 0xFFFD;
  ucnv_cbToUWriteUChars(args, &replacement, 1, 0, err);
}

void AppendUtf16(std::wstring& out, const UChar* units, size_t count, UChar& pendingHigh) {
  for (size_t i = 0; i < count; ++i) {
    const UChar u = units[i];
    if (pendingHigh != 0) {
      if (u >= 0xDC00 && u < 0xE000) {
        out += static_cast<wchar_t>(0x10000 + ((pendingHigh - 0xD800) << 10) + (u - 0xDC00));
        pendingHigh = 0;
        continue;
      }
      out += kReplacement;
      pendingHigh = 0;
    }
    if (u >= 0xD800 && u < 0xDC00) {
      pendingHigh = u;
    } else if (u >= 0xDC00 && u < 0xE000) {
      out += kReplacement;
    } else {
      out += static_cast<wchar_t>(u);
    }
  }
}

bool IcuToWide(std::string_view bytes, const std::string& name, std::wstring& out) {
  Converter cnv = Open(name);
  if (!cnv) return false;
  UErrorCode err = U_ZERO_ERROR;
  ucnv_setToUCallBack(cnv.get(), ToUnicodeReplacing, nullptr, nullptr, nullptr, &err);
  if (U_FAILURE(err)) return false;
  out.clear();
  out.reserve(bytes.size());
  std::array<UChar, 4096> chunk;
  const char* source = bytes.data();
  const char* const sourceLimit = bytes.data() + bytes.size();
  UChar pendingHigh = 0;
  for (;;) {
    UChar* target = chunk.data();
    err = U_ZERO_ERROR;
    ucnv_toUnicode(cnv.get(), &target, chunk.data() + chunk.size(), &source, sourceLimit, nullptr, true, &err);
    AppendUtf16(out, chunk.data(), static_cast<size_t>(target - chunk.data()), pendingHigh);
    if (err == U_BUFFER_OVERFLOW_ERROR) continue;
    if (U_FAILURE(err)) return false;
    break;
  }
  if (pendingHigh != 0) out += kReplacement;
  return true;
}

// The length of the valid UTF-8 sequence at p (shortest form, no surrogates, at most U+10FFFF), or 0.
size_t Utf8SequenceLength(const unsigned char* p, size_t n, char32_t* codePoint) {
  const unsigned char b0 = p[0];
  if (b0 < 0x80) {
    *codePoint = b0;
    return 1;
  }
  size_t length = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, cp = b0 & 0x1F, minimum = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, cp = b0 & 0x0F, minimum = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, cp = b0 & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (n < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return 0;
  *codePoint = cp;
  return length;
}

const std::array<wchar_t, 256>& AnsiTable() {
  // A constant table, built once: the ANSI code page's character for each byte.
  static const std::array<wchar_t, 256> table = [] {
    std::array<wchar_t, 256> t{};
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<char>(i);
    const std::wstring wide = amwin::NarrowToWide(all, CP_ACP);
    for (size_t i = 0; i < 256 && i < wide.size(); ++i) t[i] = wide[i];
    return t;
  }();
  return table;
}

// Undeclared text: UTF-8 where it is UTF-8, the ANSI code page byte by byte elsewhere.
std::wstring UndeclaredToWide(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  const auto& ansi = AnsiTable();
  std::wstring out;
  out.reserve(n);
  size_t i = 0;
  while (i < n) {
    char32_t cp = 0;
    const size_t length = Utf8SequenceLength(p + i, n - i, &cp);
    if (length == 0) {
      out += ansi[p[i]];
      ++i;
    } else {
      out += static_cast<wchar_t>(cp);
      i += length;
    }
  }
  return out;
}

#if defined(__x86_64__)
// UTF-8 checked 16 bytes at a time from the nibbles of each byte and of the byte before it: three tables of
// 16 entries give each pair of bytes the set of faults it may be, the pair is faulty where all three agree. A
// byte that is the third or fourth of a sequence must be a continuation after a continuation (exactly the
// "two continuations" fault, which is a fault everywhere else); a sequence cut at the end meets the zero bytes
// that pad the last step.
namespace utf8simd {
constexpr char kTooShort = 1 << 0;    // a lead byte not followed by a continuation
constexpr char kTooLong = 1 << 1;     // a continuation after ASCII
constexpr char kOverlong3 = 1 << 2;   // E0 80..9F
constexpr char kTooLarge = 1 << 3;    // F4 90..BF, F5..FF
constexpr char kSurrogate = 1 << 4;   // ED A0..BF
constexpr char kOverlong2 = 1 << 5;   // C0, C1
constexpr char kTooLarge1000 = 1 << 6;  // F5..FF 80..8F
constexpr char kOverlong4 = 1 << 6;   // F0 80..8F
constexpr char kTwoConts = static_cast<char>(1 << 7);
constexpr char kCarry = kTooShort | kTooLong | kTwoConts;

constexpr char kCont = kTooLong | kOverlong2 | kTwoConts;
constexpr char kLarge = kCarry | kTooLarge | kTooLarge1000;
// The faults a pair may be by the first byte's high nibble, its low nibble, and the second byte's high nibble.
alignas(16) constexpr char kByte1High[16] = {kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
                                             kTooLong, kTwoConts, kTwoConts, kTwoConts, kTwoConts,
                                             kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
                                             kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
alignas(16) constexpr char kByte1Low[16] = {kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry,
                                            kCarry, kCarry | kTooLarge, kLarge, kLarge, kLarge, kLarge, kLarge,
                                            kLarge, kLarge, kLarge, kLarge | kSurrogate, kLarge, kLarge};
alignas(16) constexpr char kByte2High[16] = {kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
                                             kTooShort, kTooShort, kCont | kOverlong3 | kTooLarge1000 | kOverlong4,
                                             kCont | kOverlong3 | kTooLarge, kCont | kSurrogate | kTooLarge,
                                             kCont | kSurrogate | kTooLarge, kTooShort, kTooShort, kTooShort,
                                             kTooShort};

__attribute__((target("ssse3"))) inline __m128i Table16(const char (&table)[16]) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(table));
}

__attribute__((target("ssse3"))) __m128i Faults(__m128i input, __m128i previous) {
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i prev1 = _mm_alignr_epi8(input, previous, 15);
  const __m128i byte1High = _mm_shuffle_epi8(Table16(kByte1High), _mm_and_si128(_mm_srli_epi16(prev1, 4), nibble));
  const __m128i byte1Low = _mm_shuffle_epi8(Table16(kByte1Low), _mm_and_si128(prev1, nibble));
  const __m128i byte2High = _mm_shuffle_epi8(Table16(kByte2High), _mm_and_si128(_mm_srli_epi16(input, 4), nibble));
  const __m128i special = _mm_and_si128(_mm_and_si128(byte1High, byte1Low), byte2High);
  // Bytes two after E0..FF and three after F0..FF get their high bit.
  const __m128i third = _mm_subs_epu8(_mm_alignr_epi8(input, previous, 14), _mm_set1_epi8(0xE0 - 0x80));
  const __m128i fourth = _mm_subs_epu8(_mm_alignr_epi8(input, previous, 13), _mm_set1_epi8(0xF0 - 0x80));
  const __m128i continued = _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(static_cast<char>(0x80)));
  return _mm_xor_si128(continued, special);
}

__attribute__((target("ssse3"))) bool Valid(const unsigned char* p, size_t n) {
  // A step of ASCII after a step that ends inside a sequence: its last bytes may not be lead bytes that need
  // more than are left.
  const __m128i cut = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xEF),
                                    static_cast<char>(0xDF), static_cast<char>(0xBF));
  __m128i previous = _mm_setzero_si128();
  __m128i faults = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i input = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    if (_mm_movemask_epi8(input) == 0) {
      faults = _mm_or_si128(faults, _mm_subs_epu8(previous, cut));
    } else {
      faults = _mm_or_si128(faults, Faults(input, previous));
    }
    previous = input;
  }
  alignas(16) unsigned char last[16] = {};
  std::memcpy(last, p + i, n - i);
  faults = _mm_or_si128(faults, Faults(_mm_load_si128(reinterpret_cast<const __m128i*>(last)), previous));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(faults, _mm_setzero_si128())) == 0xFFFF;
}

// The same 32 bytes at a time: the tables in both lanes, the bytes before each taken across the lanes.
__attribute__((target("avx2"))) inline __m256i Table32(const char (&table)[16]) {
  return _mm256_broadcastsi128_si256(Table16(table));
}

__attribute__((target("avx2"))) inline __m256i Faults32(__m256i input, __m256i previous) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  // Per lane: the lane's 16 bytes behind the 16 before them (the previous step's last, or the lower lane's).
  const __m256i before = _mm256_permute2x128_si256(previous, input, 0x21);
  const __m256i prev1 = _mm256_alignr_epi8(input, before, 15);
  const __m256i byte1High =
      _mm256_shuffle_epi8(Table32(kByte1High), _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble));
  const __m256i byte1Low = _mm256_shuffle_epi8(Table32(kByte1Low), _mm256_and_si256(prev1, nibble));
  const __m256i byte2High =
      _mm256_shuffle_epi8(Table32(kByte2High), _mm256_and_si256(_mm256_srli_epi16(input, 4), nibble));
  const __m256i special = _mm256_and_si256(_mm256_and_si256(byte1High, byte1Low), byte2High);
  const __m256i third = _mm256_subs_epu8(_mm256_alignr_epi8(input, before, 14), _mm256_set1_epi8(0xE0 - 0x80));
  const __m256i fourth = _mm256_subs_epu8(_mm256_alignr_epi8(input, before, 13), _mm256_set1_epi8(0xF0 - 0x80));
  const __m256i continued =
      _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
  return _mm256_xor_si256(continued, special);
}

__attribute__((target("avx2"))) bool Valid32(const unsigned char* p, size_t n) {
  alignas(32) constexpr unsigned char kCut[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0xDF, 0xBF};
  const __m256i cut = _mm256_load_si256(reinterpret_cast<const __m256i*>(kCut));
  __m256i previous = _mm256_setzero_si256();
  __m256i faults = _mm256_setzero_si256();
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i input = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    if (_mm256_movemask_epi8(input) == 0) {
      faults = _mm256_or_si256(faults, _mm256_subs_epu8(previous, cut));
    } else {
      faults = _mm256_or_si256(faults, Faults32(input, previous));
    }
    previous = input;
  }
  alignas(32) unsigned char last[32] = {};
  std::memcpy(last, p + i, n - i);
  faults = _mm256_or_si256(faults, Faults32(_mm256_load_si256(reinterpret_cast<const __m256i*>(last)), previous));
  return _mm256_testz_si256(faults, faults) != 0;
}

bool Usable32() { return cpu::HasAvx2(); }

bool Usable() { return cpu::HasSsse3(); }
}  // namespace utf8simd
#endif

bool ValidUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
#if defined(__x86_64__)
  if (n >= 32 && utf8simd::Usable32()) return utf8simd::Valid32(p, n);
  if (n >= 16 && utf8simd::Usable()) return utf8simd::Valid(p, n);
#endif
  size_t i = 0;
  // Shortest forms only, no surrogates, at most U+10FFFF: the second byte's range decides the first two.
  while (i < n) {
    // Runs of ASCII, eight bytes at a time; in a word with a byte above 0x7F the ASCII bytes before it are
    // passed at once (the first byte in memory is the word's lowest).
    if (i + 8 <= n) {
      uint64_t word = 0;
      std::memcpy(&word, p + i, 8);
      const uint64_t high = word & 0x8080808080808080ULL;
      if (high == 0) {
        i += 8;
        continue;
      }
      if constexpr (std::endian::native == std::endian::little) i += static_cast<size_t>(std::countr_zero(high)) / 8;
    }
    const unsigned char b0 = p[i];
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    if (b0 < 0xC2 || b0 > 0xF4) return false;
    const size_t length = b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    if (n - i < length) return false;
    const unsigned char b1 = p[i + 1];
    const unsigned char low = b0 == 0xE0 ? 0xA0 : b0 == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = b0 == 0xED ? 0x9F : b0 == 0xF4 ? 0x8F : 0xBF;
    if (b1 < low || b1 > high) return false;
    for (size_t k = 2; k < length; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

std::string UndeclaredFromWide(std::wstring_view text) {
  std::string out;
  bool lossy = false;
  if (amwin::WideToCharset(text, "windows-1252", out, &lossy) && !lossy) return out;
  return WideToUtf8(text);
}

#if defined(__x86_64__)
// Whole steps of 128 bytes: where the first byte above 0x7F is does not matter, only whether there is one.
__attribute__((target("avx2"))) bool AllAscii128(const char*& p, size_t& n) {
  for (; n >= 128; p += 128, n -= 128) {
    const auto* v = reinterpret_cast<const __m256i*>(p);
    const __m256i a = _mm256_or_si256(_mm256_loadu_si256(v), _mm256_loadu_si256(v + 1));
    const __m256i b = _mm256_or_si256(_mm256_loadu_si256(v + 2), _mm256_loadu_si256(v + 3));
    if (_mm256_movemask_epi8(_mm256_or_si256(a, b)) != 0) return false;
  }
  return true;
}
#endif

bool AllAscii(std::string_view bytes) {
  const char* p = bytes.data();
  size_t n = bytes.size();
#if defined(__x86_64__)
  if (n >= 128 && utf8simd::Usable32() && !AllAscii128(p, n)) return false;
  for (; n >= 64; p += 64, n -= 64) {
    const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
    const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)));
    if (_mm_movemask_epi8(_mm_or_si128(a, b)) != 0) return false;
  }
#endif
  for (; n >= 32; p += 32, n -= 32) {
    uint64_t words[4];
    std::memcpy(words, p, 32);
    if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL) != 0) return false;
  }
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if ((word & 0x8080808080808080ULL) != 0) return false;
  }
  for (; n > 0; ++p, --n) {
    if ((static_cast<unsigned char>(*p) & 0x80) != 0) return false;
  }
  return true;
}

// Charsets (and the undeclared text) in which every byte below 0x80 is that ASCII character. Stateful and
// wide charsets (ISO-2022, UTF-7, HZ, UTF-16/32) and EBCDIC are not among them.
bool ExtendsAscii(std::string_view charset) {
  const std::string name = Normalise(charset);
  if (name.empty() || name == "none" || name == "us-ascii" || name == "ascii" || name == "utf-8" || name == "utf8") {
    return true;
  }
  for (const char* prefix : {"iso-8859-", "iso8859-", "windows-125", "cp125", "koi8-"}) {
    if (name.compare(0, std::strlen(prefix), prefix) == 0) return true;
  }
  return false;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) { return ValidUtf8(bytes); }

bool IsAllAscii(std::string_view bytes) { return AllAscii(bytes); }

CharsetKind ClassifyCharset(std::string_view charset) {
  const std::string name = Normalise(charset);
  if (name.empty() || name == "none") return CharsetKind::Undeclared;
  Converter cnv = Open(name);
  if (!cnv) return CharsetKind::Unknown;
  return IsUnicodeType(ucnv_getType(cnv.get())) ? CharsetKind::Unicode : CharsetKind::Known;
}

bool IsUtf8Charset(std::string_view charset) {
  const std::string name = Normalise(charset);
  if (name == "utf-8" || name == "utf8") return true;
  Converter cnv = Open(name);
  return cnv && ucnv_getType(cnv.get()) == UCNV_UTF8;
}

int MinCharSize(std::string_view charset) {
  Converter cnv = Open(Normalise(charset));
  return cnv ? ucnv_getMinCharSize(cnv.get()) : 1;
}

bool IsSingleByteCharset(std::string_view charset) {
  Converter cnv = Open(Normalise(charset));
  return cnv && ucnv_getMaxCharSize(cnv.get()) == 1 && ucnv_getType(cnv.get()) != UCNV_UTF7;
}

bool IsStatefulCharset(std::string_view charset) {
  Converter cnv = Open(Normalise(charset));
  if (!cnv) return false;
  switch (ucnv_getType(cnv.get())) {
    case UCNV_ISO_2022:
    case UCNV_HZ:
    case UCNV_UTF7:
    case UCNV_IMAP_MAILBOX:
    case UCNV_SCSU:
    case UCNV_BOCU1:
    case UCNV_ISCII:
    case UCNV_EBCDIC_STATEFUL:
    case UCNV_UTF16:
    case UCNV_UTF32:
      return true;
    default:
      return false;
  }
}

std::wstring BytesToWide(std::string_view bytes, std::string_view charset) {
  const CharsetKind kind = ClassifyCharset(charset);
  if (kind == CharsetKind::Undeclared || kind == CharsetKind::Unknown) return UndeclaredToWide(bytes);
  const std::string name = DecodingName(Normalise(charset));
  std::wstring out;
  if (name == "windows-1252" || name == "cp1252" || name == "x-cp1252") {
    amwin::CharsetToWide(bytes, "windows-1252", out);
    return out;
  }
  if (!IcuToWide(bytes, name, out)) return UndeclaredToWide(bytes);
  return out;
}

bool IsAlreadyUtf8(std::string_view bytes, std::string_view charset, bool* allAscii) {
  const bool ascii = AllAscii(bytes);
  if (allAscii != nullptr) *allAscii = ascii;
  // Plain ASCII reads the same in every charset that extends ASCII: no conversion needed.
  if (ascii && ExtendsAscii(charset)) return true;
  return IsUtf8Charset(charset) && ValidUtf8(bytes);
}

std::string BytesToUtf8(std::string_view bytes, std::string_view charset) {
  if (IsAlreadyUtf8(bytes, charset)) return std::string(bytes);
  return WideToUtf8(BytesToWide(bytes, charset));
}

std::string WideToBytes(std::wstring_view text, std::string_view charset, bool* lossy) {
  if (lossy != nullptr) *lossy = false;
  const CharsetKind kind = ClassifyCharset(charset);
  if (kind == CharsetKind::Undeclared || kind == CharsetKind::Unknown) return UndeclaredFromWide(text);
  if (IsUtf8Charset(charset)) return WideToUtf8(text);
  bool substituted = false;
  if (IsHz(charset)) {
    std::string hz = WideToHz(text, substituted);
    if (lossy != nullptr) *lossy = substituted;
    return hz;
  }
  std::string out;
  if (!amwin::WideToCharset(text, EncodingName(Normalise(charset)), out, &substituted)) {
    if (lossy != nullptr) *lossy = true;
    return UndeclaredFromWide(text);
  }
  if (lossy != nullptr) *lossy = substituted;
  return out;
}

bool CanHold(std::wstring_view text, std::string_view charset) {
  // The same banners and footers are asked about for every body of every message: the last few answers are
  // kept per thread (short texts only, the copy being the price of a miss).
  struct Answer {
    std::string charset;
    std::wstring text;
    bool holds = false;
  };
  constexpr size_t kKept = 4;
  constexpr size_t kLongest = 1024;
  thread_local std::array<Answer, kKept> answers;
  thread_local size_t next = 0;
  const bool keep = !charset.empty() && text.size() <= kLongest;
  if (keep) {
    for (const Answer& answer : answers) {
      if (answer.charset == charset && answer.text == text) return answer.holds;
    }
  }
  bool lossy = false;
  WideToBytes(text, charset, &lossy);
  if (keep) {
    answers[next] = Answer{std::string(charset), std::wstring(text), !lossy};
    next = (next + 1) % kKept;
  }
  return !lossy;
}

std::wstring Utf8ToWide(std::string_view bytes) {
  std::wstring out;
  if (!IcuToWide(bytes, "utf-8", out)) return UndeclaredToWide(bytes);
  return out;
}

std::string WideToUtf8(std::wstring_view text) { return amwin::ToStrictUtf8(text); }

size_t Utf8PrefixLength(std::string_view bytes, size_t limit) {
  if (limit >= bytes.size()) return bytes.size();
  size_t cut = limit;
  // Step back over continuation bytes to the start of the character that the limit cuts.
  while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80 && limit - cut < 3) --cut;
  if (cut == 0) {
    // Not even one character fits: take the first whole one.
    char32_t cp = 0;
    const size_t first = Utf8SequenceLength(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &cp);
    return first == 0 ? 1 : first;
  }
  return cut;
}

}  // namespace textcodec
