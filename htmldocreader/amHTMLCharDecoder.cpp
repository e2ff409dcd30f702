// The character reference decoder.
#include "htmldocreader/amHTMLCharDecoder.h"

#include <algorithm>
#include <cstring>

#include "family/bytebuf/TextConvert.h"
#include "htmldocreader/AsciiText.h"
#include "htmldocreader/amHTMLEntityTable.h"

namespace {

// DecodeNamed rejects a name once this many letters have been taken without reaching ';' or the
// end.
constexpr int kMaxNameLetters = 7;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes the one-to-three-byte UTF-8 form of a unit below 0x10000. For example 0xE9 gives 0xC3
// (0xC0 | 3) then 0xA9 (0x80 | 0x29). A unit of 0 leaves the output empty.
void EncodeUnit(uint32_t unit, amDecodedChar& out) {
  out.length = 0;
  if (unit == 0) return;
  if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
  if (unit < 0x80) {
    out.bytes[out.length++] = static_cast<char>(unit);
  } else if (unit < 0x800) {
    out.bytes[out.length++] = static_cast<char>(0xC0 | (unit >> 6));
    out.bytes[out.length++] = static_cast<char>(0x80 | (unit & 0x3F));
  } else {
    out.bytes[out.length++] = static_cast<char>(0xE0 | (unit >> 12));
    out.bytes[out.length++] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    out.bytes[out.length++] = static_cast<char>(0x80 | (unit & 0x3F));
  }
}

}  // namespace

// A function-local static, so it is built once on first use even when several threads call this
// together.
const amHTMLCharDecoder& amHTMLCharDecoder::Instance() {
  static const amHTMLCharDecoder instance;
  return instance;
}

amHTMLCharDecoder::amHTMLCharDecoder() {
  for (int i = 0; i < amHTMLEntityTable::Count(); ++i) {
    const amHTMLEntity& entity = amHTMLEntityTable::At(i);
    // The keys carry the leading '&' so that DecodeNamed can look up the input prefix as it
    // stands.
    m_entities.emplace("&" + std::string(entity.name), entity.codePoint);
  }
  // The length is capped at 3 so the copy fits `amDecodedChar`.
  for (int i = 0; i < 32; ++i) {
    char byte = static_cast<char>(128 + i);
    CBufferEx<char> utf8 = W2AEX(A2WEX(&byte, 1, ""), "utf-8");
    amDecodedChar& slot = m_ansi[i];
    slot.length = std::min(utf8.GetLength(), 3);
    std::memcpy(slot.bytes, utf8.GetData(), size_t(slot.length));
  }
}

void amHTMLCharDecoder::Encode(uint32_t value, amDecodedChar& output) const {
  // Only 130 to 159 take the table, at index value - 128. Any other value keeps its low 16 bits:
  // 0x1F600 is encoded as 0xF600.
  if (value >= 130 && value <= 159) {
    output = m_ansi[value - 128];
    return;
  }
  EncodeUnit(value & 0xFFFF, output);
}

bool amHTMLCharDecoder::Decode(const CBufferEx<char>& input, CBufferEx<char>& output, int& used) const {
  output.Empty();
  amDecodedChar decoded;
  if (!Decode(input.GetData(), input.GetLength(), decoded, used)) return false;
  output.Append(decoded.bytes, decoded.length);
  return true;
}

bool amHTMLCharDecoder::Decode(const char* input, int length, amDecodedChar& output, int& used) const {
  output.length = 0;
  // Even the shortest form, such as "&a", needs two bytes.
  if (input == nullptr || length < 2) return false;
  // A percent escape needs exactly two hex digits after '%' and always uses 3 bytes. "%4" or "%4g"
  // is rejected.
  if (input[0] == '%') {
    if (length < 3) return false;
    int high = HexValue(input[1]), low = HexValue(input[2]);
    if (high < 0 || low < 0) return false;
    Encode(uint32_t(high * 16 + low), output);
    used = 3;
    return true;
  }
  // "&;" is rejected.
  if (input[0] != '&' || input[1] == ';') return false;
  if (input[1] == '#') return DecodeNumeric(input, length, output, used);
  if (AsciiText::IsLetter(input[1])) return DecodeNamed(input, length, output, used);
  return false;
}

bool amHTMLCharDecoder::DecodeNumeric(const char* input, int length, amDecodedChar& output, int& used) const {
  // Hex needs at least four bytes ("&#x" and one digit). With fewer, an 'x' ends the decimal
  // digits at once and the reference is rejected.
  bool hex = length >= 4 && (input[2] == 'x' || input[2] == 'X');
  int i = hex ? 3 : 2;
  int first = i;
  uint32_t value = 0;
  for (; i < length; ++i) {
    int digit = hex ? HexValue(input[i]) : (input[i] >= '0' && input[i] <= '9' ? input[i] - '0' : -1);
    if (digit < 0) break;
    value = value * (hex ? 16u : 10u) + uint32_t(digit);  // wraps in 32 bits; the low 16 bits stay exact
  }
  // Rejects references with no digits, such as "&#;" or "&#x;". "&#233;" stops at index 5, takes
  // the ';' and uses 6 bytes.
  if (i == first) return false;
  if (i < length && input[i] == ';') ++i;
  Encode(value, output);
  used = i;
  return true;
}

bool amHTMLCharDecoder::DecodeNamed(const char* input, int length, amDecodedChar& output, int& used) const {
  int i = 1;
  while (true) {
    // `i - 1` counts the letters taken so far. Any byte that is neither a letter nor ';' rejects
    // the reference, so "&amp " fails while "&amp" at the end of the text is accepted.
    if (i - 1 >= kMaxNameLetters || !AsciiText::IsLetter(input[i])) return false;
    ++i;
    if (i == length || input[i] == ';') break;
  }
  auto it = m_entities.find(std::string(input, size_t(i)));
  if (it == m_entities.end()) return false;
  // The ';' is optional only when the name runs to the end of the input.
  if (i < length && input[i] == ';') ++i;
  Encode(it->second, output);
  used = i;
  return true;
}
