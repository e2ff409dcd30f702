// SMTP replies: texts and their multi-line wire form.
#include "receiveservice/smtp/amSMTP_Response.h"

#include <cstring>

#include "family/qelplatform/Tracer.h"

namespace {

// Reply lines never carry a bare CR or LF: every CR LF, CR or LF separates lines.
CBufferEx<char> NormalisedLines(const CBufferEx<char>& text) {
  // For example "a\r\nb\rc\n" becomes "a\nb\nc"; CR LF is replaced first so that it does not turn
  // into two separators.
  CBufferEx<char> lines(text);
  lines.Replace(CBufferEx<char>("\r\n"), CBufferEx<char>("\n"));
  lines.Replace('\r', '\n');
  // Trailing separators are dropped so the reply has no empty final line.
  lines.TrimRight('\n');
  return lines;
}

const char* OrEmpty(const char* text) { return text == nullptr ? "" : text; }

}  // namespace

amSMTP_Response::amSMTP_Response(int code, const char* bytes, unsigned length)
    : code(code), wireLength(0), close(false), m_bFormatted(false) {
  SetWire(bytes, length);
}

amSMTP_Response::amSMTP_Response(const char* format, int code, const char* a1, const char* a2, const char* a3)
    : code(code), wireLength(0), close(false), m_bFormatted(false) {
  // The text stays unformatted until GetBuffer or GetLength is called; a null format or a null
  // argument becomes an empty string.
  text.Format(OrEmpty(format), OrEmpty(a1), OrEmpty(a2), OrEmpty(a3));
}

amSMTP_Response::amSMTP_Response(const CBufferEx<char>& readyText, int code)
    : code(code), wireLength(0), close(false), m_bFormatted(false) {
  WriteLines(NormalisedLines(readyText));
}

// The close and hang-up flags combine with OR, and the code comes from the first reply.
amSMTP_Response::amSMTP_Response(amSMTP_Response& first, amSMTP_Response& second, bool joinTexts)
    : code(first.code), wireLength(0), close(first.close || second.close), hangUp(first.hangUp || second.hangUp),
      m_bFormatted(false) {
  // Two unformatted texts become one text, which Format later writes as a single multi-line reply
  // under the first code.
  if (joinTexts && !first.m_bFormatted && !second.m_bFormatted) {
    CBufferEx<char> one(first.text);
    CBufferEx<char> two(second.text);
    text = one.TrimRight("\r\n") + "\r\n" + two.TrimRight("\r\n");
    return;
  }
  if (joinTexts) {
    // Formatted texts cannot be joined into one reply any more; their wire forms still go out in order.
    if (first.m_bFormatted) Tracer::Assert("pResponse1->m_bFormatted == false", __FILE__, __LINE__);
    if (second.m_bFormatted) Tracer::Assert("pResponse2->m_bFormatted == false", __FILE__, __LINE__);
  }
  // Otherwise the two wire forms are concatenated, and GetBuffer formats each side first.
  CBufferEx<char> both(first.GetBuffer(), static_cast<int>(first.GetLength()));
  both.Append(second.GetBuffer(), static_cast<int>(second.GetLength()));
  SetWire(both.GetData(), static_cast<unsigned>(both.GetLength()));
}

amSMTP_Response::~amSMTP_Response() = default;

const char* amSMTP_Response::GetBuffer() {
  Format();
  return wire.get();
}

unsigned amSMTP_Response::GetLength() {
  Format();
  return wireLength;
}

// Formats lazily and only once: SetWire sets m_bFormatted, so changes to text after formatting no
// longer reach the wire.
void amSMTP_Response::Format() {
  if (m_bFormatted) return;
  WriteLines(NormalisedLines(text));
}

void amSMTP_Response::SetWire(const char* bytes, unsigned length) {
  // The extra byte keeps the wire NUL-terminated for callers of GetBuffer; wireLength does not
  // count it.
  wire = std::make_unique<char[]>(length + 1);
  if (length != 0 && bytes != nullptr) std::memcpy(wire.get(), bytes, length);
  wire[length] = '\0';
  wireLength = length;
  m_bFormatted = true;
}

// Each line but the last gets "code-" and the last gets "code ": "a\nb" with 250 gives
// "250-a\r\n250 b\r\n", and an empty text gives one "250 " line.
void amSMTP_Response::WriteLines(const CBufferEx<char>& lines) {
  CBufferEx<char> out;
  int start = 0;
  for (;;) {
    const int end = lines.Find('\n', start);
    if (end < 0) {
      out.AppendFormat("%d %s\r\n", code, lines.Mid(start).GetData());
      break;
    }
    out.AppendFormat("%d-%s\r\n", code, lines.Mid(start, end - start).GetData());
    start = end + 1;
  }
  SetWire(out.GetData(), static_cast<unsigned>(out.GetLength()));
}
