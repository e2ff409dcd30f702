// The plain-text agent; see CTextPlain.h.
#include "mimeletter/CTextPlain.h"

#include <algorithm>

#include "family/textcodec/CharsetConvert.h"
#include "family/textcodec/CharsetEncodedDataArray.h"
#include "family/textcodec/CharsetEncodedString.h"
#include "mimeletter/BidiRuns.h"
#include "mimeletter/CBodyTextManager.h"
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
  const int start = out.GetLength();
  int result = 1;
  if (!Accumulate(in, out, state, flag, result)) {
    out.Truncate(start);
    return result;
  }
  ShowInPlace(out, start);
  return result;
}

int CTextPlain::DecodeBlock(std::string_view in, CBufferEx<char>& out, std::string_view& text, LONG& state,
                            int flag) {
  text = {};
  const int start = out.GetLength();
  const BlockText block = AccumulateBlock(in, out, start, state, flag);
  if (!block.complete) return block.result;
  if (!block.viewed) {
    ShowInPlace(out, start);
    return block.result;
  }
  const Showing how = HowShown(block.view, &block.ascii);
  if (how.mark) AppendUtf8Mark(out);
  if (!how.reverse) {
    text = block.view;
    return block.result;
  }
  const std::string reversed = mimeletter::ReverseBidiRuns(block.view);
  out.Append(reversed.data(), static_cast<int>(reversed.size()));
  return block.result;
}

CTextPlain::Showing CTextPlain::HowShown(std::string_view text, const bool* knownAscii) {
  // A byte-order mark goes in front of the text only when it is neither plain ASCII (most bodies) nor brings its
  // own.
  const bool ownMark = StartsWithUtf8Mark(text);
  const bool ascii = knownAscii != nullptr ? *knownAscii : !ownMark && textcodec::IsAllAscii(text);
  return {!ownMark && !ascii, !ascii && !mimeletter::Settings().bidiDecodingDisabled && mimeletter::HasBidiMarks(text)};
}

void CTextPlain::ShowInPlace(CBufferEx<char>& out, int start) {
  const Showing how = HowShown(out.View().substr(static_cast<size_t>(start)));
  if (how.mark) out.Insert(start, "\xEF\xBB\xBF");
  if (!how.reverse) return;
  const int textStart = how.mark ? start + kUtf8MarkLength : start;
  const std::string reversed = mimeletter::ReverseBidiRuns(out.View().substr(static_cast<size_t>(textStart)));
  out.Truncate(textStart);
  out.Append(reversed.data(), static_cast<int>(reversed.size()));
}

void CTextPlain::EncodeBody(int, CBufferEx<char>& out, CBufferEx<wchar_t> banner, CBufferEx<wchar_t> footer) {
  if (!m_pBodyText) {
    EncodePartFile(out);
    return;
  }
  CBufferEx<char> body = BodyBytesForEncoding();
  if (banner.IsEmpty() && footer.IsEmpty()) {
    TransferEncodeAll(body, out);
    return;
  }
  if (!footer.IsEmpty()) {
    // A file changed by a plug-in is the body now: its own last line decides; so do the bytes of a body kept in
    // UTF-8, which read as its decoded text does (line breaks and blanks are ASCII, which no UTF-8 decoding
    // changes, and any other byte is text either way).
    bool hasText;
    if (m_modifiedOnDisk != 0 || BodyIsUtf8InMemory()) {
      hasText = LastLineHasText(&body) != FALSE;
    } else {
      CBufferEx<char> text;
      m_pBodyText->GetDecodedTextUTF8(text);
      hasText = LastLineHasText(&text) != FALSE;
    }
    if (hasText) footer.Insert(0, L"\r\n");
  }
  CBufferEx<char> head;
  CBufferEx<char> tail;
  ConvertInserts(banner, footer, head, tail);
  TransferEncodePieces({&head, &body, &tail}, out);
}

void CTextPlain::PrepareInsertCharset(const wchar_t* banner, const wchar_t* footer, CBufferEx<char>* contentType) {
  PrepareCharset(banner, footer, contentType, "text", "text/plain;charset=");
}

bool CTextPlain::BodyIsUtf8InMemory() {
  const CCharsetEncodedDataArray* array = m_pBodyText ? m_pBodyText->GetEncodedDataArray() : nullptr;
  if (array == nullptr) return false;
  // A body large enough to go to its archive file when its decoded text is asked for takes the usual way.
  int bytes = 0;
  for (int i = 0; i < array->GetSize(); ++i) {
    const CCharsetEncodedString* string = array->GetPString(i);
    if (!textcodec::IsUtf8Charset(string->GetCharset().View())) return false;
    bytes += string->GetLength();
  }
  return bytes <= CCharsetEncodedString::kDefaultMemoryLimit;
}

BOOL CTextPlain::LastLineHasText(const CBufferEx<char>* text) {
  if (text == nullptr) return TRUE;
  const int cr = text->ReverseFind('\r');
  const int lf = text->ReverseFind('\n');
  CBufferEx<char> tail = cr < 0 && lf < 0 ? *text : text->Mid(std::max(cr, lf) + 1);
  tail.Trim(" \t\v\f");
  return tail.IsEmpty() ? FALSE : TRUE;
}
