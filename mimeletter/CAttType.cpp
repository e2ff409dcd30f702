// The part type model; see CAttType.h.
#include "mimeletter/CAttType.h"

#include <algorithm>
#include <string>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "family/qelplatform/Tracer.h"
#include "mimeletter/ParameterName.h"
#include "mimeletter/TrimText.h"

IAttType::~IAttType() = default;

// A new part counts as text/plain with the default charset, and its type is not yet parsed, so the
// first ParseTypeInfo call fills it in.
CAttType::CAttType()
    : m_bUsingDefaultCharset(TRUE), m_Type(text), m_SubType(plain), m_bTypeParsed(FALSE) {}

CAttType::CAttType(const CAttType& other) = default;
CAttType& CAttType::operator=(const CAttType& other) = default;
CAttType::~CAttType() = default;

namespace {

// One table row: a lower-case word and the enum code it stands for.
struct Word {
  std::string_view text;
  int code;
};

constexpr Word kTypes[] = {{"text", IAttType::text},           {"image", IAttType::image},
                           {"audio", IAttType::audio},         {"video", IAttType::video},
                           {"message", IAttType::message},     {"multipart", IAttType::multipart},
                           {"application", IAttType::application}};

// Both spellings "octet-stream" and "octet_stream" give the same code.
constexpr Word kSubTypes[] = {
    {"gif", IAttType::gif},         {"bmp", IAttType::bmp},
    {"png", IAttType::png},         {"jpeg", IAttType::jpeg},
    {"html", IAttType::html},       {"news", IAttType::news},
    {"http", IAttType::http},       {"plain", IAttType::plain},
    {"mixed", IAttType::mixed},     {"s-http", IAttType::s_http},
    {"rfc822", IAttType::rfc822},   {"digest", IAttType::digest},
    {"partial", IAttType::partial}, {"related", IAttType::related},
    {"richtext", IAttType::richtext},
    {"appledouble", IAttType::appledouble},
    {"alternative", IAttType::alternative},
    {"octet-stream", IAttType::octet_stream},
    {"octet_stream", IAttType::octet_stream},
    {"external-body", IAttType::external_body},
    {"delivery-status", IAttType::delivery_status},
    {"disposition-notification", IAttType::disposition_notification}};

// The code of `word` in the table; `other` for a word of a known length that matches none, and -1 for a word
// whose length no entry has (the caller traces those).
template <size_t N>
int Lookup(const Word (&table)[N], std::string_view word, int other) {
  // The word's length is checked first. For example, with kTypes, "model" has the length of
  // "image", "audio" and "video", so it gives `other`. "chemical" has a length no row has, so it
  // gives -1.
  bool lengthKnown = false;
  for (const Word& entry : table) {
    if (entry.text.size() != word.size()) continue;
    lengthKnown = true;
    if (word == entry.text) return entry.code;
  }
  return lengthKnown ? other : -1;
}

// `text` with ASCII capitals made small, written to `out` (room for as many bytes).
void LowerAscii(std::string_view text, char* out) {
  size_t i = 0;
#ifdef __SSE2__
  // Sixteen bytes at a time: the signed compares leave bytes from 0x80 up alone.
  const __m128i beforeA = _mm_set1_epi8('A' - 1);
  const __m128i afterZ = _mm_set1_epi8('Z' + 1);
  const __m128i caseBit = _mm_set1_epi8(0x20);
  // Whole 16-byte blocks only; the loop below lowers the tail bytes one by one. For example, 'Q'
  // (0x51) passes both compares and is ORed with 0x20 to give 'q' (0x71).
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const __m128i capital = _mm_and_si128(_mm_cmpgt_epi8(v, beforeA), _mm_cmplt_epi8(v, afterZ));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(v, _mm_and_si128(capital, caseBit)));
  }
#endif
  for (; i < text.size(); ++i) {
    const char c = text[i];
    out[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
using mimeletter::Trim;
using mimeletter::TrimRight;

}  // namespace

// Unknown words of either kind map to `other`, and nothing is traced here, unlike in
// ParseTypeInfo.
IAttType::type CAttType::TypeOf(const CBufferEx<char>& word) {
  const int code = Lookup(kTypes, word.View(), other);
  return static_cast<type>(code < 0 ? other : code);
}

IAttType::subType CAttType::SubTypeOf(const CBufferEx<char>& word) {
  const int code = Lookup(kSubTypes, word.View(), other_sub);
  return static_cast<subType>(code < 0 ? other_sub : code);
}

// The charset is stored as given, with no lower-casing. From then on GetCharset returns it instead
// of "none".
void CAttType::SetCharsetValue(const char* charset) {
  m_Charset = charset;
  m_bUsingDefaultCharset = FALSE;
}

void CAttType::ParseTypeInfo(std::string_view field) {
  // Once a type is parsed, later values are ignored, even different ones.
  if (m_bTypeParsed) return;
  // The value lower-cased in room on the stack (values are short), words taken as views of it.
  const size_t length = field.size();
  char room[256];
  std::string longer;
  char* lowered = room;
  // A value of exactly 256 bytes still fits the stack room; only longer ones use the string.
  if (length > sizeof room) {
    longer.resize(length);
    lowered = longer.data();
  }
  LowerAscii(field, lowered);
  const std::string_view value(lowered, length);
  std::string_view typeWord;
  std::string_view subWord;
  bool slashSeen = false;
  bool nonSpaceSeen = false;
  bool subTaken = false;
  size_t tokenStart = 0;
  size_t pos = 0;
  // For example, " Text/HTML; charset=UTF-8" lowers to " text/html; charset=utf-8". The space
  // moves tokenStart to 1, and the '/' at 5 gives "text". The ';' at 10 ends the subtype "html",
  // and the scan stops at pos 10.
  for (; pos < length; ++pos) {
    const char c = value[pos];
    if (!slashSeen) {
      // Only leading spaces are skipped; a tab counts as part of the word.
      if (c == ' ' && !nonSpaceSeen) {
        tokenStart = pos + 1;
      } else if (c == '/') {
        typeWord = TrimRight(value.substr(tokenStart, pos - tokenStart));
        // A value that starts with '/' stops the scan with no type word, so both codes fall to
        // their "other" values and are traced.
        if (typeWord.empty()) break;
        slashSeen = true;
        tokenStart = pos + 1;
      } else if (c == ';' || c == '\0') {
        break;
      } else {
        nonSpaceSeen = true;
      }
    } else if (IsBlank(c) || c == '\0' || c == ';') {
      subWord = value.substr(tokenStart, pos - tokenStart);
      subTaken = true;
      break;
    }
  }
  // With no slash, the type is whatever came before ';', NUL or the end, and the subtype stays
  // empty. With a slash but no terminator, the subtype runs to the end.
  if (!slashSeen) {
    typeWord = Trim(value.substr(std::min(tokenStart, length), pos - std::min(tokenStart, length)));
  } else if (!subTaken) {
    subWord = value.substr(std::min(tokenStart, length));
    subTaken = true;
  }
  // A bare "text" returns here, before ParseCharset, so "text; charset=x" keeps the default
  // charset.
  if (subWord.empty() && typeWord == "text") {
    m_Type = text;
    m_SubType = plain;
    Tracer::TraceDump("Detected \"text\" type but no subtype - setting subtype to plain");
    m_bTypeParsed = TRUE;
    return;
  }
  const int typeCode = Lookup(kTypes, typeWord, other);
  if (typeCode < 0) Tracer::TraceError("Unknown content-type: %s", std::string(typeWord).c_str());
  m_Type = static_cast<type>(typeCode < 0 ? other : typeCode);
  const int subCode = Lookup(kSubTypes, subWord, other_sub);
  if (subCode < 0) Tracer::TraceDump("Unknown content-subtype: %s", std::string(subWord).c_str());
  m_SubType = static_cast<subType>(subCode < 0 ? other_sub : subCode);
  // pos is where the scan stopped, so the charset is searched for only from there on.
  ParseCharset(value, static_cast<int>(pos));
  m_bTypeParsed = TRUE;
}

void CAttType::ParseCharset(std::string_view lower, int from) {
  const int length = static_cast<int>(lower.size());
  // A value this short cannot hold "charset=" with a value.
  if (length < 8) return;
  const auto at = [lower](int i) { return lower[static_cast<size_t>(i)]; };
  // The parameter counts only behind the first ';' from `from` on.
  const size_t semicolon = lower.find(';', static_cast<size_t>(from));
  if (semicolon == std::string_view::npos) return;
  // A "charset" inside another parameter's name or a quoted value is not the charset.
  for (size_t found = mimeletter::FindParameterName(lower, semicolon, "charset"); found != std::string_view::npos;) {
    const int pos = static_cast<int>(found);
    int i = pos + 7;
    while (i < length && at(i) == ' ') ++i;
    // A name that is not followed by '=' ends the search with no charset; later occurrences are
    // not tried.
    if (i >= length || at(i) != '=') return;
    ++i;
    while (i < length && (at(i) == ' ' || at(i) == '"')) ++i;
    int end = i;
    while (end < length && !IsBlank(at(end)) && at(end) != '"' && at(end) != '\0' && at(end) != ';') {
      ++end;
    }
    if (end == i) {  // no value: look on behind it
      found = mimeletter::FindParameterName(lower, static_cast<size_t>(pos) + 1, "charset");
      continue;
    }
    // The charset is cut from the lowered copy, so "UTF-8" is stored as "utf-8".
    m_Charset = CBufferEx<char>(lower.substr(static_cast<size_t>(i), static_cast<size_t>(end - i)));
    m_bUsingDefaultCharset = FALSE;
    return;
  }
}
