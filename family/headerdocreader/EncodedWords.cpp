// RFC 2047 encoded words: recognition, decoding through the textcodec codecs, and encoding of phrases.
#include "family/headerdocreader/EncodedWords.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "family/bytebuf/BufferEx.h"
#include "family/textcodec/Base64.h"
#include "family/textcodec/CharsetConvert.h"
#include "family/textcodec/QuotPrint.h"
#include "family/textcodec/TransferEncodedString.h"

namespace headerdoc {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool AllBlank(std::string_view s) {
  for (char c : s)
    if (!IsBlank(c)) return false;
  return true;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool IsBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
         c == '=';
}

bool DecodePayload(char encoding, std::string_view payload, std::string& bytes) {
  for (char c : payload) {
    if (encoding == 'B' ? !IsBase64Char(c) : (c <= ' ' || c > '~')) return false;
  }
  CBufferEx<char> in(payload.data(), static_cast<int>(payload.size()));
  CBufferEx<char> out;
  LONG unconsumed = 0;
  int ok;
  if (encoding == 'B') {
    CBase64 codec;
    ok = codec.TransferDecode(in, out, unconsumed, 0);
  } else {
    CQuotPrint codec(TRUE);
    ok = codec.TransferDecode(in, out, unconsumed, 0);
  }
  if (!ok) return false;
  bytes.assign(out.GetData(), static_cast<size_t>(out.GetLength()));
  return true;
}

// "=?charset?E?payload?=" at `pos`: the word's length, or 0 when there is no well-formed word there.
size_t MatchWord(std::string_view v, size_t pos, HeaderSegment& word) {
  size_t q1 = pos + 2;
  size_t q2 = v.find('?', q1);
  if (q2 == std::string_view::npos || q2 == q1 || q2 + 2 >= v.size() || v[q2 + 2] != '?') return 0;
  for (size_t k = q1; k < q2; ++k)
    if (v[k] <= ' ' || v[k] > '~') return 0;
  char enc = v[q2 + 1];
  if (enc == 'b') enc = 'B';
  if (enc == 'q') enc = 'Q';
  if (enc != 'B' && enc != 'Q') return 0;
  size_t start = q2 + 3;
  size_t end = v.find('?', start);
  if (end == std::string_view::npos || end + 1 >= v.size() || v[end + 1] != '=') return 0;
  std::string_view charset = v.substr(q1, q2 - q1);
  size_t star = charset.find('*');  // RFC 2231 language
  if (star != std::string_view::npos) charset = charset.substr(0, star);
  textcodec::CharsetKind kind = textcodec::ClassifyCharset(charset);
  if (charset.empty() || (kind != textcodec::CharsetKind::Unicode && kind != textcodec::CharsetKind::Known))
    return 0;
  if (!DecodePayload(enc, v.substr(start, end - start), word.text)) return 0;
  word.encoded = true;
  word.charset.assign(charset);
  word.encoding = enc;
  return end + 2 - pos;
}

void FlushPlain(std::string& plain, std::vector<HeaderSegment>& out) {
  if (plain.empty()) return;
  HeaderSegment s;
  s.text.swap(plain);
  out.push_back(std::move(s));
  plain.clear();
}

// A UTF-16 or UTF-32 word without a byte-order mark of its own continues the bytes of the word before it (the
// text was encoded once and cut into words); one with a mark begins a text of its own.
bool ContinuesUnmarked(const HeaderSegment& word) {
  const std::string_view bytes = word.text;
  const bool marked = bytes.starts_with("\xFE\xFF") || bytes.starts_with("\xFF\xFE") ||
                      bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4));
  return !marked && textcodec::MinCharSize(word.charset) >= 2;
}

// The words of a charset with state, or with a byte-order mark, decoded one by one: their bytes joined would
// read as escapes or marks inside the text. The run becomes one segment holding the joined text, in its charset
// where that gives the text back, else in UTF-8.
void JoinStatefulRun(HeaderSegment& run, const std::vector<std::string>& words) {
  std::wstring text;
  for (const std::string& word : words) text += textcodec::BytesToWide(word, run.charset);
  bool lossy = false;
  run.text = textcodec::WideToBytes(text, run.charset, &lossy);
  if (lossy || textcodec::BytesToWide(run.text, run.charset) != text) {
    run.text = textcodec::WideToUtf8(text);
    run.charset = "utf-8";
  }
}

}  // namespace

std::vector<HeaderSegment> SplitHeaderText(std::string_view v) {
  std::vector<HeaderSegment> out;
  std::vector<std::string> statefulRun;  // the words of out.back() while it is a run of stateful words
  const auto closeRun = [&] {
    if (statefulRun.size() > 1) JoinStatefulRun(out.back(), statefulRun);
    statefulRun.clear();
  };
  std::string plain;
  size_t i = 0;
  while (i < v.size()) {
    if (v[i] == '=' && i + 1 < v.size() && v[i + 1] == '?') {
      HeaderSegment word;
      size_t length = MatchWord(v, i, word);
      if (length != 0) {
        i += length;
        bool afterWord = !out.empty() && out.back().encoded && AllBlank(plain);
        if (afterWord) plain.clear();
        if (afterWord && EqualNoCase(out.back().charset, word.charset)) {
          // Adjacent words of one charset: without state, a character may be split across them and the bytes
          // join; with state, each word is decoded on its own.
          if (!textcodec::IsStatefulCharset(word.charset)) {
            out.back().text += word.text;
          } else if (ContinuesUnmarked(word)) {
            (statefulRun.empty() ? out.back().text : statefulRun.back()) += word.text;
          } else {
            if (statefulRun.empty()) statefulRun.push_back(out.back().text);
            statefulRun.push_back(std::move(word.text));
          }
          continue;
        }
        closeRun();
        FlushPlain(plain, out);
        out.push_back(std::move(word));
        continue;
      }
    }
    plain += v[i++];
  }
  closeRun();
  FlushPlain(plain, out);
  return out;
}

std::string Unfold(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    size_t eol = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : text[i] == '\n' ? 1 : 0;
    if (eol != 0 && i + eol < text.size() && (text[i + eol] == ' ' || text[i + eol] == '\t')) {
      i += eol - 1;
      continue;
    }
    out += text[i];
  }
  return out;
}

std::wstring RawTextToWide(std::string_view raw) { return textcodec::BytesToWide(raw, "none"); }

std::wstring DecodeHeaderText(std::string_view value) {
  std::wstring out;
  for (const HeaderSegment& s : SplitHeaderText(value))
    out += s.encoded ? textcodec::BytesToWide(s.text, s.charset) : RawTextToWide(Unfold(s.text));
  return out;
}

size_t PlainRun(std::string_view value) {
  const auto plain = [](char c) { return (c >= ' ' && c <= '~' && c != '=') || c == '\t'; };
  size_t i = 0;
#ifdef __SSE2__
  // Sixteen bytes at a time: the signed compare puts bytes from 0x80 up among the control bytes.
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i del = _mm_set1_epi8(0x7F);
  const __m128i equals = _mm_set1_epi8('=');
  const __m128i tab = _mm_set1_epi8('\t');
  for (; i + 16 <= value.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value.data() + i));
    const __m128i control = _mm_andnot_si128(_mm_cmpeq_epi8(v, tab), _mm_cmplt_epi8(v, space));
    const __m128i stop = _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(v, del), _mm_cmpeq_epi8(v, equals)));
    if (const int mask = _mm_movemask_epi8(stop); mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
  }
#endif
  while (i < value.size() && plain(value[i])) ++i;
  return i;
}

bool DecodesToItself(std::string_view value) {
  for (size_t i = PlainRun(value); i < value.size(); i += 1 + PlainRun(value.substr(i + 1)))
    if (StopsDecodingToItself(value, i)) return false;
  return true;
}

std::string DecodeHeaderTextToUtf8(std::string_view value) {
  if (DecodesToItself(value)) return Unfold(value);  // most fields: no conversion to wide and back
  return textcodec::WideToUtf8(DecodeHeaderText(value));
}

std::string EncodePhrase(std::wstring_view text) {
  bool plain = true;
  for (wchar_t c : text)
    if (c < 0x20 || c > 0x7E) plain = false;
  if (plain) return std::string(text.begin(), text.end());
  CTransferEncodedString word;
  word.Init("", "utf-8", "B");
  word.Add(CBufferEx<wchar_t>(text.data(), static_cast<int>(text.size())));
  CBufferEx<char> encoded = word.GetTransferEncodedData(true);
  return std::string(encoded.View());
}

}  // namespace headerdoc
