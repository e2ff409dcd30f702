// The plain-text agent; see CTextPlain.h.
#include "mimeletter/CTextPlain.h"

#include "mimeletter/BidiRuns.h"
#include "mimeletter/MimeLetterSettings.h"

IMPLEMENT_DYNCREATE(CTextPlain, CTextMimeContent)

CTextPlain::CTextPlain() = default;
CTextPlain::CTextPlain(CAttachment* part, int value) : CTextMimeContent(part), m_nValue(value) {}
CTextPlain::~CTextPlain() = default;

CMIMEContentAgent& CTextPlain::operator=(const CMIMEContentAgent& other) {
  CMIMEContentAgent::operator=(other);
  if (const auto* plain = dynamic_cast<const CTextPlain*>(&other)) m_nValue = plain->m_nValue;
  return *this;
}

int CTextPlain::DecodeBody(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int flag) {
  CBufferEx<char> text;
  int result = 1;
  if (!Accumulate(in, text, state, flag, result)) return result;
  bool ascii = true;
  if (StartsWithUtf8Mark(text)) {
    ascii = false;
  } else {
    for (int i = 0; i < text.GetLength(); ++i) {
      if (static_cast<unsigned char>(text[i]) >= 0x80) {
        AppendUtf8Mark(out);
        ascii = false;
        break;
      }
    }
  }
  if (!ascii && !mimeletter::Settings().bidiDecodingDisabled) {
    const std::string reversed = mimeletter::ReverseBidiRuns(text.View());
    text = CBufferEx<char>(reversed.data(), static_cast<int>(reversed.size()));
  }
  out.Append(text);
  return result;
}
