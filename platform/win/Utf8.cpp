// UTF-8 <-> UTF-32 with escaped invalid bytes; see Utf8.h.
#include "platform/win/Utf8.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace amwin {

namespace {

constexpr wchar_t kEscapeBase = 0xDC00;  // invalid byte b travels as kEscapeBase + b (b >= 0x80)

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Length of the valid sequence starting at s[i], or 0 when the bytes there are not valid UTF-8.
size_t ValidSequence(std::string_view s, size_t i, char32_t& cp) {
  const unsigned char b0 = static_cast<unsigned char>(s[i]);
  size_t len;
  char32_t min;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const unsigned char b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past Unicode are not valid UTF-8.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// The text's leading ASCII, copied as it stands (paths and names are mostly ASCII throughout); returns its length.
template <class Out, class In>
size_t CopyAsciiPrefix(Out& out, In text) {
  size_t n = 0;
  while (n < text.size() && static_cast<uint32_t>(text[n]) < 0x80) ++n;
  out.resize(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<typename Out::value_type>(text[i]);
  return n;
}

// The same for wide text to bytes.
size_t CopyAsciiPrefix(std::string& out, std::wstring_view text) {
  out.resize(text.size());
  out.resize(NarrowAscii(text, out.data()));
  return out.size();
}

}  // namespace

// Sixteen characters a step: every path crossing into the C library comes this way.
size_t NarrowAscii(std::wstring_view text, char* out) {
  static_assert(sizeof(wchar_t) == 4, "wide characters are 32 bits");
  const wchar_t* from = text.data();
  size_t n = 0;
#if defined(__SSE2__)
  const __m128i notAscii = _mm_set1_epi32(~0x7F);
  const __m128i zero = _mm_setzero_si128();
  for (; n + 16 <= text.size(); n += 16) {
    const auto* block = reinterpret_cast<const __m128i*>(from + n);
    const __m128i a = _mm_loadu_si128(block);
    const __m128i b = _mm_loadu_si128(block + 1);
    const __m128i c = _mm_loadu_si128(block + 2);
    const __m128i d = _mm_loadu_si128(block + 3);
    const __m128i all = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(all, notAscii), zero)) != 0xFFFF) break;
    // Values below 0x80 pass both saturating packs unchanged.
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), bytes);
  }
#endif
  for (; n < text.size() && static_cast<uint32_t>(from[n]) < 0x80; ++n) out[n] = static_cast<char>(from[n]);
  return n;
}

std::string ToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text.substr(CopyAsciiPrefix(out, text))) {
    const char32_t c = static_cast<char32_t>(wc);
    if (c >= static_cast<char32_t>(kEscapeBase) + 0x80 && c <= static_cast<char32_t>(kEscapeBase) + 0xFF) {
      out += static_cast<char>(c - kEscapeBase);
    } else if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

std::string ToStrictUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text.substr(CopyAsciiPrefix(out, text))) {
    const char32_t c = static_cast<char32_t>(wc);
    AppendUtf8(out, (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) ? 0xFFFD : c);
  }
  return out;
}

std::wstring FromUtf8(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  for (size_t i = CopyAsciiPrefix(out, bytes); i < bytes.size();) {
    char32_t cp = 0;
    const size_t len = ValidSequence(bytes, i, cp);
    if (len == 0) {
      out += static_cast<wchar_t>(kEscapeBase + static_cast<unsigned char>(bytes[i]));
      ++i;
    } else {
      out += static_cast<wchar_t>(cp);
      i += len;
    }
  }
  return out;
}

}  // namespace amwin
