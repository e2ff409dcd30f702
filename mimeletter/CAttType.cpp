// The part type model; see CAttType.h.
#include "mimeletter/CAttType.h"

#include <cstring>

#include "family/qelplatform/Tracer.h"

IAttType::~IAttType() = default;

CAttType::CAttType()
    : m_Charset("none"), m_bUsingDefaultCharset(TRUE), m_Type(text), m_SubType(plain), m_bTypeParsed(FALSE) {}

CAttType::CAttType(const CAttType& other) = default;
CAttType& CAttType::operator=(const CAttType& other) = default;
CAttType::~CAttType() = default;

namespace {

struct Word {
  const char* text;
  int code;
};

constexpr Word kTypes[] = {{"text", IAttType::text},           {"image", IAttType::image},
                           {"audio", IAttType::audio},         {"video", IAttType::video},
                           {"message", IAttType::message},     {"multipart", IAttType::multipart},
                           {"application", IAttType::application}};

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
int Lookup(const Word (&table)[N], const CBufferEx<char>& word, int other) {
  bool lengthKnown = false;
  for (const Word& entry : table) {
    if (static_cast<int>(std::strlen(entry.text)) != word.GetLength()) continue;
    lengthKnown = true;
    if (word == entry.text) return entry.code;
  }
  return lengthKnown ? other : -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

IAttType::type CAttType::TypeOf(const CBufferEx<char>& word) {
  const int code = Lookup(kTypes, word, other);
  return static_cast<type>(code < 0 ? other : code);
}

IAttType::subType CAttType::SubTypeOf(const CBufferEx<char>& word) {
  const int code = Lookup(kSubTypes, word, other_sub);
  return static_cast<subType>(code < 0 ? other_sub : code);
}

void CAttType::SetCharsetValue(const char* charset) {
  m_Charset = charset;
  m_bUsingDefaultCharset = FALSE;
}

void CAttType::ParseTypeInfo(CBufferEx<char> value) {
  if (m_bTypeParsed) return;
  value.MakeLower();
  const int length = value.GetLength();
  CBufferEx<char> typeWord;
  CBufferEx<char> subWord;
  bool slashSeen = false;
  bool nonSpaceSeen = false;
  bool subTaken = false;
  int tokenStart = 0;
  int pos = 0;
  for (; pos < length; ++pos) {
    const char c = value[pos];
    if (!slashSeen) {
      if (c == ' ' && !nonSpaceSeen) {
        tokenStart = pos + 1;
      } else if (c == '/') {
        typeWord = value.Mid(tokenStart, pos - tokenStart);
        typeWord.TrimRight();
        if (typeWord.IsEmpty()) break;
        slashSeen = true;
        tokenStart = pos + 1;
      } else if (c == ';' || c == '\0') {
        break;
      } else {
        nonSpaceSeen = true;
      }
    } else if (IsBlank(c) || c == '\0' || c == ';') {
      subWord = value.Mid(tokenStart, pos - tokenStart);
      subTaken = true;
      break;
    }
  }
  if (!slashSeen) {
    typeWord = value.Mid(tokenStart, pos - tokenStart);
    typeWord.Trim();
  } else if (!subTaken) {
    subWord = value.Mid(tokenStart);
    subTaken = true;
  }
  if (subWord.IsEmpty() && typeWord == "text") {
    m_Type = text;
    m_SubType = plain;
    Tracer::TraceDump("Detected \"text\" type but no subtype - setting subtype to plain");
    m_bTypeParsed = TRUE;
    return;
  }
  const int typeCode = Lookup(kTypes, typeWord, other);
  if (typeCode < 0) Tracer::TraceError("Unknown content-type: %s", typeWord.GetData());
  m_Type = static_cast<type>(typeCode < 0 ? other : typeCode);
  const int subCode = Lookup(kSubTypes, subWord, other_sub);
  if (subCode < 0) Tracer::TraceDump("Unknown content-subtype: %s", subWord.GetData());
  m_SubType = static_cast<subType>(subCode < 0 ? other_sub : subCode);
  ParseCharset(value, pos);
  m_bTypeParsed = TRUE;
}

void CAttType::ParseCharset(const CBufferEx<char>& lower, int from) {
  const int length = lower.GetLength();
  if (length < 8) return;
  bool semicolonPassed = false;
  for (int pos = from; pos <= length - 7; ++pos) {
    if (lower[pos] == ';') semicolonPassed = true;
    if (!semicolonPassed || std::memcmp(lower.GetData() + pos, "charset", 7) != 0) continue;
    int i = pos + 7;
    while (i < length && lower[i] == ' ') ++i;
    if (i >= length || lower[i] != '=') return;
    ++i;
    while (i < length && (lower[i] == ' ' || lower[i] == '"')) ++i;
    int end = i;
    while (end < length && !IsBlank(lower[end]) && lower[end] != '"' && lower[end] != '\0' && lower[end] != ';') {
      ++end;
    }
    if (end == i) {
      pos = end - 1 < pos ? pos : end - 1;
      continue;
    }
    SetCharsetValue(lower.Mid(i, end - i).GetData());
    return;
  }
}
