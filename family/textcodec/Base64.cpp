// The base64 transfer codec; see Base64.h.
#include "family/textcodec/Base64.h"

#include <cstdint>
#include <cstring>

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

// The same values already shifted to their place in a quantum's 24 bits, one table per position; bit 31 marks
// a byte outside the alphabet, so four lookups ORed tell at once whether a whole quantum is data.
constexpr uint32_t kNotData = 0x80000000u;
struct QuantumTables {
  uint32_t at[4][256];
  constexpr QuantumTables() : at() {
    for (int k = 0; k < 4; ++k) {
      for (int c = 0; c < 256; ++c) {
        const int v = kValues.value[c];
        at[k][c] = v < 0 ? kNotData : static_cast<uint32_t>(v) << (18 - 6 * k);
      }
    }
  }
};
constexpr QuantumTables kQuantum;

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
  const unsigned char* p = reinterpret_cast<const unsigned char*>(in.GetData());
  const int n = in.GetLength();
  // Room for every byte this input can give and one more (a quantum is stored as four bytes), written in place
  // (appending byte by byte costs more than decoding).
  const int start = out.GetLength();
  char* const begin = out.GetBufferSetLength(start + n / 4 * 3 + 4) + start;
  char* dst = begin;
  // The state in locals: stores through the output's char pointer would make the compiler read members again.
  int quadPos = m_decode.quadPos;
  unsigned leftChar = m_decode.leftChar;
  int pads = m_decode.pads;
  bool done = m_decode.done;
  for (int i = 0; i < n && !done; ++i) {
    // Whole quanta of four data characters (the bulk of every line) go at once.
    while (quadPos == 0 && i + 4 <= n) {
      const uint32_t quantum =
          kQuantum.at[0][p[i]] | kQuantum.at[1][p[i + 1]] | kQuantum.at[2][p[i + 2]] | kQuantum.at[3][p[i + 3]];
      if ((quantum & kNotData) != 0) break;
      const uint32_t bytes = __builtin_bswap32(quantum << 8);  // the three bytes first in memory
      std::memcpy(dst, &bytes, 4);
      dst += 3;
      pads = 0;
      i += 4;
    }
    if (i >= n) break;
    if (p[i] == '=') {
      // Padding ends the data only after a quantum's second character and only when it completes the quantum.
      if (quadPos >= 2 && quadPos + ++pads >= 4) done = true;
      continue;
    }
    const int v = CharValue(p[i]);
    if (v < 0) continue;
    pads = 0;
    switch (quadPos) {
      case 0:
        leftChar = static_cast<unsigned>(v);
        quadPos = 1;
        break;
      case 1:
        *dst++ = static_cast<char>((leftChar << 2) | (static_cast<unsigned>(v) >> 4));
        leftChar = static_cast<unsigned>(v) & 0x0F;
        quadPos = 2;
        break;
      case 2:
        *dst++ = static_cast<char>((leftChar << 4) | (static_cast<unsigned>(v) >> 2));
        leftChar = static_cast<unsigned>(v) & 0x03;
        quadPos = 3;
        break;
      default:
        *dst++ = static_cast<char>((leftChar << 6) | static_cast<unsigned>(v));
        leftChar = 0;
        quadPos = 0;
        break;
    }
  }
  out.SetLength(start + static_cast<int>(dst - begin));
  // A body cut inside a quantum keeps the bytes already complete; the odd bits are dropped.
  if (!more) {
    m_decode = DecodeState();
  } else {
    m_decode.quadPos = quadPos;
    m_decode.leftChar = leftChar;
    m_decode.pads = pads;
    m_decode.done = done;
  }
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
