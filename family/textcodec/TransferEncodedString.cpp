// A piece of header text, plain or an RFC 2047 encoded word; see TransferEncodedString.h.
#include "family/textcodec/TransferEncodedString.h"

#include <algorithm>
#include <cwchar>
#include <string>
#include <utility>

#include "family/textcodec/Base64.h"
#include "family/textcodec/CharsetConvert.h"
#include "family/textcodec/QuotPrint.h"

namespace {

constexpr int kMaxWordLength = 75;

// The longest run of bytes from `bytes` whose Q form fits in `room` characters (at least one byte).
size_t QBytesFitting(std::string_view bytes, int room) {
  int used = 0;
  size_t i = 0;
  for (; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    const bool plain = c == ' ' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '!' || c == '*' || c == '+' || c == '-' || c == '/';
    const int width = plain ? 1 : 3;
    if (used + width > room) break;
    used += width;
  }
  return i == 0 ? 1 : i;
}

}  // namespace

CTransferEncodedString::CTransferEncodedString() = default;

CTransferEncodedString::CTransferEncodedString(const CTransferEncodedString& other)
    : CCharsetEncodedString(other), m_Encoding(other.m_Encoding) {}

CTransferEncodedString& CTransferEncodedString::operator=(const CTransferEncodedString& other) {
  CCharsetEncodedString::operator=(other);
  m_Encoding = other.m_Encoding;
  return *this;
}

CTransferEncodedString::CTransferEncodedString(CTransferEncodedString&& other) noexcept
    : CCharsetEncodedString(std::move(other)), m_Encoding(std::move(other.m_Encoding)) {}

CTransferEncodedString& CTransferEncodedString::operator=(CTransferEncodedString&& other) noexcept {
  CCharsetEncodedString::operator=(std::move(other));
  m_Encoding = std::move(other.m_Encoding);
  return *this;
}

CTransferEncodedString::~CTransferEncodedString() = default;

BOOL CTransferEncodedString::Init(const char* data, const char* charset, const char* encoding) {
  return InitBytes(data != nullptr ? data : "", charset != nullptr ? charset : "", encoding != nullptr ? encoding : "");
}

BOOL CTransferEncodedString::Init(const CBufferEx<char>& data, const CBufferEx<char>& charset,
                                  const CBufferEx<char>& encoding) {
  return InitBytes(data.View(), charset.GetData(), encoding.GetData());
}

BOOL CTransferEncodedString::InitBytes(std::string_view data, const char* charset, const char* encoding) {
  Clear();
  CBufferEx<char> kind(encoding);
  kind.Trim();
  kind.MakeUpper();
  if (!kind.IsEmpty() && kind != "B" && kind != "Q") return FALSE;
  SetCharset(charset);
  m_Encoding = kind;
  if (kind.IsEmpty()) {
    AddBytes(data.data(), static_cast<int>(data.size()));
    return TRUE;
  }
  CBufferEx<char> in(data);
  CBufferEx<char> decoded;
  LONG unconsumed = 0;
  if (kind == "B") {
    CBase64 codec;
    codec.TransferDecode(in, decoded, unconsumed, 0);
  } else {
    CQuotPrint codec(TRUE);
    codec.TransferDecode(in, decoded, unconsumed, 0);
  }
  AddBytes(decoded.GetData(), decoded.GetLength());
  return TRUE;
}

void CTransferEncodedString::Add(const wchar_t* text) {
  if (text != nullptr) AddText(text, static_cast<int>(std::wcslen(text)));
}

void CTransferEncodedString::Add(const CBufferEx<wchar_t>& text) { AddText(text.GetData(), text.GetLength()); }

void CTransferEncodedString::Add(const char* bytes, int length) { AddBytes(bytes, length); }

BOOL CTransferEncodedString::AddText(const wchar_t* text, int length) {
  if (text == nullptr || length <= 0) return TRUE;
  const std::wstring_view view(text, static_cast<size_t>(length));
  const textcodec::CharsetKind kind = textcodec::ClassifyCharset(GetCharset().View());
  if (kind == textcodec::CharsetKind::Known && !textcodec::CanHold(view, GetCharset().View())) {
    // The charset cannot take the text: the piece moves to UTF-8 rather than lose characters.
    ChangeToUTF8Encoding();
  }
  return CCharsetEncodedString::AddText(text, length);
}

CBufferEx<char> CTransferEncodedString::EncodePayload(const char* bytes, int length) const {
  CBufferEx<char> in(bytes, length);
  CBufferEx<char> out;
  LONG unconsumed = 0;
  if (m_Encoding == "B") {
    CBase64 codec;
    codec.SetLineLength(0);
    codec.TransferEncode(in, out, unconsumed, 1);
  } else {
    CQuotPrint codec(TRUE);
    codec.TransferEncode(in, out, unconsumed, 1);
  }
  return out;
}

void CTransferEncodedString::AppendWord(CBufferEx<char>& words, const CBufferEx<char>& label,
                                        std::string_view bytes) const {
  if (!words.IsEmpty()) words.AppendChar(' ');
  words.Append("=?");
  words.Append(label);
  words.AppendChar('?');
  words.Append(m_Encoding);
  words.AppendChar('?');
  words.Append(EncodePayload(bytes.data(), static_cast<int>(bytes.size())));
  words.Append("?=");
}

// Bytes in a charset that may be cut between any two bytes (UTF-8 between characters): each word as full as fits.
void CTransferEncodedString::AppendCutWords(CBufferEx<char>& words, const CBufferEx<char>& label,
                                            std::string_view rest) const {
  const bool utf8 = textcodec::IsUtf8Charset(label.View());
  const int room = kMaxWordLength - 7 - label.GetLength();
  while (!rest.empty()) {
    size_t take = m_Encoding == "B" ? static_cast<size_t>(room > 4 ? room / 4 : 1) * 3 : QBytesFitting(rest, room);
    if (utf8) take = textcodec::Utf8PrefixLength(rest, take);
    if (take > rest.size()) take = rest.size();
    AppendWord(words, label, rest.substr(0, take));
    rest.remove_prefix(take);
  }
}

// Text in a multi-byte charset: each word is the most characters whose encoding fits, encoded on its own, so a
// word never splits a character and a charset with state is back in its initial state at the word's end.
void CTransferEncodedString::AppendCharacterWords(CBufferEx<char>& words, const CBufferEx<char>& label,
                                                  std::wstring_view text) const {
  const size_t most = static_cast<size_t>(std::max(1, kMaxWordLength - 7 - label.GetLength()));
  const auto wordLength = [&](size_t count) {
    const std::string bytes = textcodec::WideToBytes(text.substr(0, count), label.View());
    return 7 + label.GetLength() + EncodePayload(bytes.data(), static_cast<int>(bytes.size())).GetLength();
  };
  while (!text.empty()) {
    // The encoded length grows with the characters taken: the longest prefix that fits, by bisection.
    size_t fits = 1, tooMany = std::min(text.size(), most) + 1;
    while (tooMany - fits > 1) {
      const size_t mid = (fits + tooMany) / 2;
      (wordLength(mid) <= kMaxWordLength ? fits : tooMany) = mid;
    }
    AppendWord(words, label, textcodec::WideToBytes(text.substr(0, fits), label.View()));
    text.remove_prefix(fits);
  }
}

CBufferEx<char> CTransferEncodedString::GetTransferEncodedData(bool asWords) const {
  CBufferEx<char> bytes = GetDecodedData();
  if (!IsEncoded()) return bytes;
  if (bytes.IsEmpty()) return CBufferEx<char>();
  if (!asWords) return EncodePayload(bytes.GetData(), bytes.GetLength());

  // A word needs a charset name; undeclared text is named by what its bytes are.
  CBufferEx<char> label = GetCharset();
  const textcodec::CharsetKind kind = textcodec::ClassifyCharset(label.View());
  if (kind == textcodec::CharsetKind::Undeclared || kind == textcodec::CharsetKind::Unknown) {
    label = textcodec::IsValidUtf8(bytes.View()) ? "utf-8" : "windows-1252";
  }
  CBufferEx<char> words;
  if (textcodec::IsUtf8Charset(label.View()) || textcodec::IsSingleByteCharset(label.View())) {
    AppendCutWords(words, label, bytes.View());
    return words;
  }
  const std::wstring text = textcodec::BytesToWide(bytes.View(), label.View());
  bool lossy = false;
  textcodec::WideToBytes(text, label.View(), &lossy);
  if (!lossy) {
    AppendCharacterWords(words, label, text);
    return words;
  }
  // Bytes the charset cannot give back (they were not valid in it): the text as read goes out in UTF-8.
  const std::string utf8 = textcodec::WideToUtf8(text);
  AppendCutWords(words, CBufferEx<char>("utf-8"), utf8);
  return words;
}

CBufferEx<char> CTransferEncodedString::GetDecodedData() const {
  CBufferEx<char> out;
  GetEncodedData(out);
  return out;
}

CBufferEx<wchar_t> CTransferEncodedString::GetDecodedDataAsUnicode() const {
  CBufferEx<wchar_t> out;
  CCharsetEncodedString::GetDecodedDataAsUnicode(out);
  return out;
}

CBufferEx<char> CTransferEncodedString::GetDecodedDataAsUTF8() const {
  CBufferEx<char> out;
  CCharsetEncodedString::GetDecodedDataAsUTF8(out);
  return out;
}

void CTransferEncodedString::Clear() {
  Empty();
  m_Encoding.Empty();
  SetCharset("");
}
