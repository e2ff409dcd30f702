// The quoted-printable transfer codec, body and header forms; see QuotPrint.h.
#include "family/textcodec/QuotPrint.h"

#include <cstring>
#include <stdexcept>

#include "family/bytebuf/BufferEx.h"

IMPLEMENT_DYNCREATE(CQuotPrint, CMIMECode)

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Characters an RFC 2047 "Q" word may carry as they are.
bool IsHeaderSafe(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::strchr("!*+-/", c) != nullptr;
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
  state = 0;
  const char* p = in.GetData();
  const int n = in.GetLength();
  // Decoding never grows the text: each input byte gives at most one output byte, plus the two of an escape
  // left open by the previous block.
  const int had = out.GetLength();
  char* const begin = out.GetBufferSetLength(had + n + 2) + had;
  char* cursor = begin;
  for (int i = 0; i < n;) {
    if (m_decode.phase == DecodePhase::Text) {
      // Copy the run of plain text up to the next "=" (or "_" in a header word) at once.
      int end = i;
      if (m_bHeader) {
        while (end < n && p[end] != '=' && p[end] != '_') ++end;
      } else {
        const void* at = std::memchr(p + i, '=', static_cast<size_t>(n - i));
        end = at != nullptr ? static_cast<int>(static_cast<const char*>(at) - p) : n;
      }
      std::memcpy(cursor, p + i, static_cast<size_t>(end - i));
      cursor += end - i;
      i = end;
      if (i == n) break;
      // The common escapes, whole within the block: "=" and two hex digits, and the soft break "=" CR LF.
      if (p[i] == '=' && i + 2 < n) {
        const int high = HexValue(p[i + 1]);
        const int low = high >= 0 ? HexValue(p[i + 2]) : -1;
        if (low >= 0) {
          *cursor++ = static_cast<char>(high * 16 + low);
          i += 3;
          continue;
        }
        if (p[i + 1] == '\r' && p[i + 2] == '\n') {
          i += 3;
          continue;
        }
      }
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

void CQuotPrint::EmitToken(const char* token, int length, char*& out) {
  // Keep room for the "=" of a soft break, so no line exceeds kMaxLineLength.
  if (m_encode.column + length > kMaxLineLength - 1) {
    *out++ = '=';
    *out++ = '\r';
    *out++ = '\n';
    m_encode.column = 0;
  }
  std::memcpy(out, token, static_cast<size_t>(length));
  out += length;
  m_encode.column += length;
}

void CQuotPrint::EmitByte(unsigned char b, bool literal, char*& out) {
  if (literal) {
    const char c = static_cast<char>(b);
    EmitToken(&c, 1, out);
    return;
  }
  const char escape[3] = {'=', kHex[b >> 4], kHex[b & 0x0F]};
  EmitToken(escape, 3, out);
}

void CQuotPrint::FlushPendingSpace(bool encode, char*& out) {
  if (m_encode.pendingSpace == 0) return;
  const unsigned char c = static_cast<unsigned char>(m_encode.pendingSpace);
  m_encode.pendingSpace = 0;
  EmitByte(c, !encode, out);
}

void CQuotPrint::EncodeBodyByte(char c, char*& out) {
  EncodeState& s = m_encode;
  if (s.pendingCR) {
    s.pendingCR = false;
    if (c == '\n') {
      // A hard line break: a blank before it would be lost in transport, so it is encoded.
      FlushPendingSpace(true, out);
      *out++ = '\r';
      *out++ = '\n';
      s.column = 0;
      return;
    }
    FlushPendingSpace(false, out);
    EmitByte('\r', false, out);
  }
  if (c == '\r') {
    s.pendingCR = true;
    return;
  }
  FlushPendingSpace(false, out);
  if (c == ' ' || c == '\t') {
    s.pendingSpace = c;
    return;
  }
  const unsigned char b = static_cast<unsigned char>(c);
  EmitByte(b, b >= 33 && b <= 126 && b != '=', out);
}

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
  char* cursor = begin;
  EncodeState& s = m_encode;
  for (int i = 0; i < n; ++i) {
    // A printable character with nothing held and room on the line goes straight out.
    const unsigned char b = static_cast<unsigned char>(p[i]);
    if (b >= 33 && b <= 126 && b != '=' && !s.pendingCR && s.pendingSpace == 0 && s.column < kMaxLineLength - 1) {
      *cursor++ = static_cast<char>(b);
      ++s.column;
      continue;
    }
    EncodeBodyByte(p[i], cursor);
  }
  if (last) {
    if (m_encode.pendingCR) {
      FlushPendingSpace(false, cursor);
      EmitByte('\r', false, cursor);
    }
    FlushPendingSpace(true, cursor);
    m_encode = EncodeState();
  }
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
