// Unstructured header values as pieces of plain and encoded text.
#include "family/headerdocreader/CHeaderStringParser.h"

#include <cstring>

#include "family/headerdocreader/EncodedWords.h"
#include "family/textcodec/CharsetConvert.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsAscii(std::string_view bytes) {
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The piece as header text; `words` tells whether that text is encoded words.
std::string TransferForm(const CTransferEncodedString& piece, bool& words) {
  words = piece.IsEncoded() != FALSE;
  if (words) return std::string(piece.GetTransferEncodedData(true).View());
  CBufferEx<char> bytes = piece.GetDecodedData();
  if (IsAscii(bytes.View())) return std::string(bytes.View());
  // 8-bit text in a changed value goes out as a UTF-8 word, keeping the header 7-bit.
  CTransferEncodedString word;
  word.Init("", "utf-8", "B");
  word.Add(piece.GetDecodedDataAsUnicode());
  words = true;
  return std::string(word.GetTransferEncodedData(true).View());
}

std::wstring UnfoldWide(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    size_t eol = text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n' ? 2 : text[i] == L'\n' ? 1 : 0;
    if (eol != 0 && i + eol < text.size() && (text[i + eol] == L' ' || text[i + eol] == L'\t')) {
      i += eol - 1;
      continue;
    }
    out += text[i];
  }
  return out;
}

// Unicode simple case mapping, whatever the process locale.
std::wstring Lower(const std::wstring& text) {
  CBufferEx<wchar_t> buffer(text.data(), static_cast<int>(text.size()));
  buffer.MakeLower();
  return std::wstring(buffer.View());
}

// Replaces in one text; returns the count.
int ReplaceIn(std::wstring& text, const std::wstring& find, const std::wstring& replace, bool all) {
  std::wstring lower = Lower(text), lowerFind = Lower(find);
  std::wstring out;
  int count = 0;
  size_t from = 0;
  for (;;) {
    size_t at = lower.find(lowerFind, from);
    if (at == std::wstring::npos || (count > 0 && !all)) break;
    out.append(text, from, at - from);
    out += replace;
    from = at + find.size();
    ++count;
  }
  if (count == 0) return 0;
  out.append(text, from, std::wstring::npos);
  text.swap(out);
  return count;
}

void SetPieceText(CTransferEncodedString& piece, const std::wstring& text) {
  if (!piece.IsEncoded()) {  // plain text is kept as UTF-8, which reads back unchanged
    std::string utf8 = textcodec::WideToUtf8(text);
    piece.Init(utf8.c_str(), "none", "");
    return;
  }
  CBufferEx<char> charset = piece.GetCharset();
  CBufferEx<char> encoding = piece.GetEncoding();
  piece.Init("", charset.GetData(), encoding.GetData());
  piece.Add(CBufferEx<wchar_t>(text.data(), static_cast<int>(text.size())));
}

}  // namespace

void CHeaderStringParser::Init(const char* value) { Init(value, value ? static_cast<int>(strlen(value)) : 0); }

void CHeaderStringParser::Init(const CBufferEx<char>& value) { Init(value.GetData(), value.GetLength()); }

void CHeaderStringParser::Init(const char* value, int length) {
  m_original.assign(value ? value : "", value && length > 0 ? static_cast<size_t>(length) : 0);
  m_pieces.clear();
  for (const headerdoc::HeaderSegment& s : headerdoc::SplitHeaderText(m_original)) {
    CTransferEncodedString piece;
    if (s.encoded) {
      piece.Init("", s.charset.c_str(), s.encoding == 'B' ? "B" : "Q");
      piece.Add(s.text.data(), static_cast<int>(s.text.size()));
    } else {
      piece.Init(s.text.data(), "none", "");
    }
    m_pieces.push_back(std::move(piece));
  }
  m_generated = Generate();
}

std::string CHeaderStringParser::Generate() const {
  std::string out;
  bool previousWords = false;
  for (const CTransferEncodedString& piece : m_pieces) {
    bool words = false;
    std::string text = TransferForm(piece, words);
    if (text.empty()) continue;
    // An encoded word must stand apart from the text around it.
    if (!out.empty() && !IsBlank(out.back()) && !IsBlank(text.front()) && (words || previousWords)) out += ' ';
    out += text;
    previousWords = words;
  }
  return out;
}

bool CHeaderStringParser::IsChanged() const { return Generate() != m_generated; }

CBufferEx<char> CHeaderStringParser::GetTransferString() const {
  std::string text = IsChanged() ? Generate() : m_original;
  return CBufferEx<char>(text.data(), static_cast<int>(text.size()));
}

std::wstring CHeaderStringParser::Decoded() const {
  std::wstring out;
  for (const CTransferEncodedString& piece : m_pieces) {
    CBufferEx<wchar_t> decoded = piece.GetDecodedDataAsUnicode();
    std::wstring text(decoded.GetData(), static_cast<size_t>(decoded.GetLength()));
    out += piece.IsEncoded() ? text : UnfoldWide(text);
  }
  return out;
}

CBufferEx<wchar_t> CHeaderStringParser::GetDecodedDataAsUnicode() const {
  std::wstring text = Decoded();
  return CBufferEx<wchar_t>(text.data(), static_cast<int>(text.size()));
}

CBufferEx<char> CHeaderStringParser::GetDecodedDataAsUTF8() const {
  std::string text = textcodec::WideToUtf8(Decoded());
  return CBufferEx<char>(text.data(), static_cast<int>(text.size()));
}

void CHeaderStringParser::ClearStrings() { m_pieces.clear(); }

int CHeaderStringParser::FindReplace(const wchar_t* find, const wchar_t* replace, const wchar_t* prefixIfMissing,
                                     bool all) {
  std::wstring what = find ? find : L"", with = replace ? replace : L"";
  int count = 0;
  if (!what.empty()) {
    for (CTransferEncodedString& piece : m_pieces) {
      if (count > 0 && !all) break;
      CBufferEx<wchar_t> decoded = piece.GetDecodedDataAsUnicode();
      std::wstring text(decoded.GetData(), static_cast<size_t>(decoded.GetLength()));
      int n = ReplaceIn(text, what, with, all);
      if (n > 0) SetPieceText(piece, text);
      count += n;
    }
  }
  if (count == 0 && prefixIfMissing && *prefixIfMissing) {
    CTransferEncodedString prefix;
    prefix.Add(prefixIfMissing);
    m_pieces.insert(m_pieces.begin(), std::move(prefix));
  }
  return count;
}
