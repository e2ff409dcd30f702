// The base64 transfer codec; see Base64.h.
#include "family/textcodec/Base64.h"

#include "family/bytebuf/BufferEx.h"

IMPLEMENT_DYNCREATE(CBase64, CMIMECode)

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Base64 character values by byte, -1 for any other byte.
struct ValueTable {
  signed char value[256];
  constexpr ValueTable() : value() {
    for (int i = 0; i < 256; ++i) value[i] = -1;
    for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
  }
};
constexpr ValueTable kValues;

int CharValue(unsigned char c) { return kValues.value[c]; }

}  // namespace

CBase64::CBase64() = default;
CBase64::CBase64(const CBase64& other) : CMIMECode() { *this = other; }

CBase64& CBase64::operator=(const CBase64& other) {
  m_nLineLength = other.m_nLineLength;
  m_decode = other.m_decode;
  m_encode = other.m_encode;
  return *this;
}

CBase64::~CBase64() = default;

void CBase64::SetLineLength(int length) {
  if (length <= 0) {
    m_nLineLength = 0;
    return;
  }
  m_nLineLength = length < 4 ? 4 : length - length % 4;
}

int CBase64::TransferDecode(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int more) {
  state = 0;
  DecodeState& s = m_decode;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(in.GetData());
  const int n = in.GetLength();
  // Room for every byte this input can give, written in place (appending byte by byte costs more than decoding).
  const int start = out.GetLength();
  char* dst = out.GetBufferSetLength(start + n / 4 * 3 + 3) + start;
  int written = 0;
  for (int i = 0; i < n && !s.done; ++i) {
    // Whole quanta of four data characters (the bulk of every line) go at once.
    while (s.quadPos == 0 && i + 4 <= n) {
      const int a = CharValue(p[i]);
      const int b = CharValue(p[i + 1]);
      const int c = CharValue(p[i + 2]);
      const int d = CharValue(p[i + 3]);
      if ((a | b | c | d) < 0) break;
      const unsigned quantum = (static_cast<unsigned>(a) << 18) | (static_cast<unsigned>(b) << 12) |
                               (static_cast<unsigned>(c) << 6) | static_cast<unsigned>(d);
      dst[written++] = static_cast<char>(quantum >> 16);
      dst[written++] = static_cast<char>(quantum >> 8);
      dst[written++] = static_cast<char>(quantum);
      s.pads = 0;
      i += 4;
    }
    if (i >= n) break;
    if (p[i] == '=') {
      // Padding ends the data only after a quantum's second character and only when it completes the quantum.
      if (s.quadPos >= 2 && s.quadPos + ++s.pads >= 4) s.done = true;
      continue;
    }
    const int v = CharValue(p[i]);
    if (v < 0) continue;
    s.pads = 0;
    switch (s.quadPos) {
      case 0:
        s.leftChar = static_cast<unsigned>(v);
        s.quadPos = 1;
        break;
      case 1:
        dst[written++] = static_cast<char>((s.leftChar << 2) | (static_cast<unsigned>(v) >> 4));
        s.leftChar = static_cast<unsigned>(v) & 0x0F;
        s.quadPos = 2;
        break;
      case 2:
        dst[written++] = static_cast<char>((s.leftChar << 4) | (static_cast<unsigned>(v) >> 2));
        s.leftChar = static_cast<unsigned>(v) & 0x03;
        s.quadPos = 3;
        break;
      default:
        dst[written++] = static_cast<char>((s.leftChar << 6) | static_cast<unsigned>(v));
        s.leftChar = 0;
        s.quadPos = 0;
        break;
    }
  }
  out.SetLength(start + written);
  // A body cut inside a quantum keeps the bytes already complete; the odd bits are dropped.
  if (!more) m_decode = DecodeState();
  return 1;
}

void CBase64::EmitQuantum(const unsigned char* bytes, int count, CBufferEx<char>& out) {
  EncodeState& s = m_encode;
  if (m_nLineLength > 0 && s.column + 4 > m_nLineLength) {
    out.Append("\r\n", 2);
    s.column = 0;
  }
  const unsigned b0 = bytes[0];
  const unsigned b1 = count > 1 ? bytes[1] : 0;
  const unsigned b2 = count > 2 ? bytes[2] : 0;
  char quad[4];
  quad[0] = kAlphabet[b0 >> 2];
  quad[1] = kAlphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
  quad[2] = count > 1 ? kAlphabet[((b1 & 0x0F) << 2) | (b2 >> 6)] : '=';
  quad[3] = count > 2 ? kAlphabet[b2 & 0x3F] : '=';
  out.Append(quad, 4);
  s.column += 4;
  s.wroteAny = true;
}

int CBase64::TransferEncode(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int last) {
  state = 0;
  EncodeState& s = m_encode;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(in.GetData());
  const int n = in.GetLength();
  int i = 0;
  // Complete a quantum begun by the previous call.
  while (s.pendingCount > 0 && i < n) {
    s.pending[s.pendingCount++] = p[i++];
    if (s.pendingCount == 3) {
      EmitQuantum(s.pending, 3, out);
      s.pendingCount = 0;
    }
  }
  for (; i + 3 <= n; i += 3) EmitQuantum(p + i, 3, out);
  for (; i < n; ++i) s.pending[s.pendingCount++] = p[i];
  if (last) {
    if (s.pendingCount > 0) EmitQuantum(s.pending, s.pendingCount, out);
    if (m_nLineLength > 0 && s.wroteAny) out.Append("\r\n", 2);
    m_encode = EncodeState();
  }
  return 1;
}

void CBase64::Reset() {
  m_decode = DecodeState();
  m_encode = EncodeState();
}

BOOL CBase64::CopyFrom(const CMIMECode& source) {
  if (!source.IsKindOf(RUNTIME_CLASS(CBase64))) return FALSE;
  *this = static_cast<const CBase64&>(source);
  return TRUE;
}
