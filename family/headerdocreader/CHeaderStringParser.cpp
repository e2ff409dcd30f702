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

// Text as UTF-8 encoded words.
std::string Utf8Words(const std::wstring& text) {
  CTransferEncodedString word;
  word.Init("", "utf-8", "B");
  word.Add(CBufferEx<wchar_t>(text.data(), static_cast<int>(text.size())));
  return std::string(word.GetTransferEncodedData(true).View());
}

// One piece as header text: whether it begins and ends with an encoded word.
struct Written {
  std::string text;
  bool startsWord = false;
  bool endsWord = false;
};

// Whether the text holds a run without blanks longer than a header line may hold: folding cannot break it.
bool HasUnfoldableRun(std::string_view text) {
  constexpr size_t kLongestRun = 900;  // leaves room for the field name on a line of at most 998
  size_t run = 0;
  for (char c : text) {
    run = IsBlank(c) ? 0 : run + 1;
    if (run > kLongestRun) return true;
  }
  return false;
}

Written TransferForm(const CTransferEncodedString& piece) {
  const bool words = piece.IsEncoded() != FALSE;
  if (words) return {std::string(piece.GetTransferEncodedData(true).View()), true, true};
  CBufferEx<char> bytes = piece.GetDecodedData();
  if (IsAscii(bytes.View()) && !HasUnfoldableRun(bytes.View())) return {std::string(bytes.View()), false, false};
  // 8-bit text in a changed value goes out as UTF-8 words, keeping the header 7-bit; so does a run too long for
  // a line, as words can be folded between.
  CBufferEx<wchar_t> wide = piece.GetDecodedDataAsUnicode();
  return {Utf8Words(UnfoldWide(std::wstring(wide.View()))), true, true};
}

// Plain text that meets an encoded word without a blank between them: the run of text touching the word goes out
// as a word too. A blank put between them would be read as part of the text; none, and the word is no word.
void EncodeRunsBesideWords(Written& plain, bool wordBefore, bool wordAfter) {
  const std::string& s = plain.text;
  const size_t headEnd = wordBefore && !IsBlank(s.front()) ? s.find_first_of(" \t\r\n") : 0;
  const size_t tailStart = wordAfter && !IsBlank(s.back()) ? s.find_last_of(" \t\r\n") + 1 : s.size();
  const auto word = [&](size_t from, size_t to) {
    const std::string text = headerdoc::Unfold(std::string_view(s).substr(from, to - from));
    return Utf8Words(std::wstring(text.begin(), text.end()));
  };
  // No blank in it, or nothing but blanks left between two words (a reader drops those): the whole text.
  if (headEnd == std::string::npos || tailStart == 0 ||
      (wordBefore && wordAfter && s.find_first_not_of(" \t\r\n", headEnd) >= tailStart)) {
    plain = {word(0, s.size()), true, true};
    return;
  }
  if (headEnd == 0 && tailStart == s.size()) return;
  Written out;
  out.startsWord = headEnd > 0;
  out.endsWord = tailStart < s.size();
  if (out.startsWord) out.text = word(0, headEnd);
  out.text.append(s, headEnd, tailStart - headEnd);
  if (out.endsWord) out.text += word(tailStart, s.size());
  plain = std::move(out);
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
  m_initial = State();
}

std::vector<CHeaderStringParser::PieceState> CHeaderStringParser::State() const {
  std::vector<PieceState> state;
  state.reserve(m_pieces.size());
  for (const CTransferEncodedString& piece : m_pieces) {
    CBufferEx<char> bytes = piece.GetDecodedData();
    if (bytes.IsEmpty()) continue;
    state.push_back({std::string(piece.GetCharset().View()), std::string(piece.GetEncoding().View()),
                     std::string(bytes.View())});
  }
  return state;
}

std::string CHeaderStringParser::Generate() const {
  std::vector<Written> parts;
  parts.reserve(m_pieces.size());
  for (const CTransferEncodedString& piece : m_pieces) {
    Written part = TransferForm(piece);
    if (!part.text.empty()) parts.push_back(std::move(part));
  }
  std::string out;
  for (size_t k = 0; k < parts.size(); ++k) {
    Written& part = parts[k];
    if (!part.startsWord) EncodeRunsBesideWords(part, k > 0 && parts[k - 1].endsWord,
                                                k + 1 < parts.size() && parts[k + 1].startsWord);
    // Two words apart: the blank between them is not read as text.
    if (k > 0 && parts[k - 1].endsWord && part.startsWord && !IsBlank(out.back())) out += ' ';
    out += part.text;
  }
  return out;
}

bool CHeaderStringParser::IsChanged() const { return State() != m_initial; }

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
