// The message writer: header, preamble and top-level parts with their delimiter lines, or the body copied from
// the message file when the message was never split into parts; see MimeWriter.h.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>

#include "family/headerdocreader/Field.h"
#include "family/textcodec/CharsetConvert.h"
#include "family/textcodec/QuotPrint.h"
#include "family/propstore/IDataStore.h"
#include "family/qelplatform/Tracer.h"
#include "family/qelregistry/QELRegistry.h"
#include "mimeletter/BoundaryGenerator.h"
#include "mimeletter/CAttachment.h"
#include "mimeletter/CAttachmentEx.h"
#include "mimeletter/CMIMEContentAgent.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/CPropertyDataStore.h"
#include "mimeletter/MimeWriter.h"

namespace {
// The library's version as its version resource gives it.
const char kVersion[] = "7,3,0,01181";
const char kNoBoundaryYet[] = "\r\n--NO-BOUNDARY-YET";

CBufferEx<char> ProcessedValue() {
  CBufferEx<char> version(kVersion);
  version.Replace(CBufferEx<char>(","), CBufferEx<char>("_"));
  CBufferEx<char> value;
  value.Format("%s__%s", version.GetData(), BoundaryGenerator::LocalTimeText("%Y_%m_%d_%H_%M_%S").GetData());
  return value;
}

// Adds "X-KYR-Processed" once per message (the "ProcessMarked" property remembers it).
void StampProcessed(CMimeLetter2& message) {
  if (QELRegistry::getServerRegistry().isDoNotMarkAsProcessedEnabled()) return;
  IDataStore* store = message.GetDataStore();
  if (store == nullptr) return;
  int marked = 0;
  ReadDataStoreInt(store, L"ProcessMarked", marked, 0);
  if (marked != 0) return;
  store->SetData(L"ProcessMarked", 1);
  auto field = std::make_unique<Field>();
  field->SetName("X-KYR-Processed");
  field->SetIsModified(true);
  CHeaderTextManagerBase* body = field->GetBody();
  if (body == nullptr || body->GetType() != CHeaderTextManagerBase::String) {
    Tracer::Assert("pTextManager->GetType() == CHeaderTextManagerBase::String", "MimeLetter", __LINE__);
    return;
  }
  CBufferEx<char>* buffer = body->GetStringBuffer();
  if (buffer == nullptr) {
    Tracer::Assert("pBuf", "MimeLetter", __LINE__);
    return;
  }
  *buffer = ProcessedValue();
  if (CKYRHeaderParser* parser = message.GetHeaderParser()) parser->AppendField(field.release());
}

// Whether the body is rebuilt under the message's own boundary: a part tree whose first body part is not the
// message's own multipart body (kHeaderAsRead, or kFirstAlternative) but a top-level part (a body was added).
bool IsRebuiltMultipart(CMimeLetter2& message) {
  CAttachment* head = message.GetHeadPart();
  if (head == nullptr || message.GetContentType()->GetBoundary().IsEmpty()) return false;
  IAttachment* first = head->GetNextAttachment();
  return first != nullptr && !first->IsType(attflag::kHeaderAsRead | attflag::kFirstAlternative);
}

// The delimiter of the rebuilt body; a missing or placeholder boundary (placeholders only with
// `replacePlaceholder`) becomes a new one, written into the header.
CBufferEx<char> SettleMessageBoundary(CMimeLetter2& message, bool replacePlaceholder) {
  CBufferEx<char> boundary = message.GetContentType()->GetBoundary();
  if (boundary.IsEmpty() || (replacePlaceholder && boundary == CBufferEx<char>(kNoBoundaryYet))) {
    boundary = BoundaryGenerator::CreateBoundary();
    message.SetBoundary(boundary);
  }
  return boundary;
}

void SetMessageEncoding(CMimeLetter2& message, const char* encoding) {
  CKYRHeaderParser* parser = message.GetHeaderParser();
  if (parser == nullptr) return;
  for (void* value : parser->GetVariable("Content-Transfer-Encoding", 3, 1, CKYRHeaderParser::kNoOrder)) {
    *static_cast<CBufferEx<char>*>(value) = encoding;
  }
}

// A single text body: made able to hold its banner and footer, the message's Content-Type (and encoding) following
// the body's charset. Returns false when the body must take no inserts (a named or attached text).
bool PrepareSingleTextBody(CMimeLetter2& message) {
  CAttachment* head = message.GetHeadPart();
  auto* body = head != nullptr ? static_cast<CAttachment*>(head->GetNextAttachment()) : nullptr;
  if (body == nullptr || !body->IsCType(IAttType::text) || body->GetHandler() == nullptr) return true;
  const CBufferEx<char> type(*message.GetContentType());
  const CBufferEx<char> disposition = body->GetContentDisp();
  if (type.Find("name=") >= 0 || disposition.Find("attachment") >= 0 || disposition.Find("name=") >= 0) return false;
  const bool html = body->IsSubType(IAttType::html);
  const CBufferEx<wchar_t> banner = html ? message.GetHTMLBanner() : message.GetBanner();
  const CBufferEx<wchar_t> footer = html ? message.GetHTMLFooter() : message.GetFooter();
  CBufferEx<char> changed(type);
  body->GetHandler()->PrepareInsertCharset(banner.GetData(), footer.GetData(), &changed);
  if (!(changed == type)) {
    message.SetContentType(changed.GetData());
    // A 7bit body that became UTF-8 goes out quoted-printable; the message header describes it.
    if (body->GetHandler()->GetEncoding() == "quoted-printable") {
      CBufferEx<char> encoding = message.GetContentEncod();
      encoding.MakeLower();
      encoding.Trim();
      if (!(encoding == "quoted-printable")) SetMessageEncoding(message, "quoted-printable");
    }
  }
  return true;
}

bool SameNoCase(const CBufferEx<char>& a, const CBufferEx<char>& b) { return a.CompareNoCase(b) == 0; }

bool IsQuotedPrintable(CBufferEx<char> encoding) {
  encoding.Trim();
  return encoding.CompareNoCase("quoted-printable") == 0;
}

// The single text body of a message that was not rebuilt as multipart: a body text part read as a piece of the
// message's own body (kHeaderAsRead); null for any other message.
CAttachment* SingleTextBody(CMimeLetter2& message) {
  CAttachment* head = message.GetHeadPart();
  CAttachment* body = head != nullptr ? head->GetYSiblingPtr() : nullptr;
  if (body == nullptr || !body->IsType(attflag::kHeaderAsRead) || !body->IsCType(IAttType::text) ||
      body->GetHandler() == nullptr) {
    return nullptr;
  }
  return body;
}

// A later piece of the single body (a uuencoded block, the text after it), kept as read, goes out in the charset
// and encoding its body text goes out in now: one Content-Type labels them all, and the body text may have become
// UTF-8 quoted-printable for its inserts. Decided from what each piece was read in, so every write agrees.
void AppendAsBody(CAttachment& piece, CAttachment& body, CBufferEx<char>& out) {
  CBufferEx<char> bytes;
  piece.WritePart(bytes);
  const CBufferEx<char>& charset = body.GetHandler()->GetCharset();
  const CBufferEx<char> pieceCharset = piece.GetCharset();
  // A uuencoded block is ASCII in any charset; text read in another charset is converted.
  if (!piece.IsType(attflag::kUuencoded) && !(pieceCharset == "none") && !charset.IsEmpty() &&
      !SameNoCase(pieceCharset, charset) && !textcodec::IsAllAscii(bytes.View())) {
    const std::string converted = textcodec::WideToBytes(textcodec::BytesToWide(bytes.View(), pieceCharset.View()),
                                                         charset.View());
    bytes = CBufferEx<char>(std::string_view(converted));
  }
  if (IsQuotedPrintable(body.GetHandler()->GetEncoding()) && !IsQuotedPrintable(piece.GetContentEncod())) {
    CQuotPrint codec;
    CBufferEx<char> encoded;
    LONG state = 0;
    codec.TransferEncode(bytes, encoded, state, 1);
    bytes = encoded;
  }
  out.Append(bytes);
}

// A header that ran to the end of the message file ended without its blank line (the message had no body):
// whatever is written behind it now (a footer, a new body) would read as more header lines.
bool HeaderRanToTheEnd(CMimeLetter2& message) {
  CKYRHeaderParser* parser = message.GetHeaderParser();
  return parser != nullptr && !parser->HasTerminator() && message.GetBodyOffset() >= message.GetFileSize();
}

// Ends the header written up to `headerEnd` with its blank line.
void EndHeader(CBufferEx<char>& out, int headerEnd) {
  const std::string_view header = out.View().substr(0, static_cast<size_t>(headerEnd));
  if (header.size() >= 4 && header.substr(header.size() - 4) == "\r\n\r\n") return;
  out.Insert(headerEnd, header.size() >= 2 && header.substr(header.size() - 2) == "\r\n" ? "\r\n" : "\r\n\r\n");
}

void CopyBodyFromFile(CMimeLetter2& message, CBufferEx<char>& out) {
  if (message.m_hFile == CFile::hFileNull) return;
  message.Seek(message.GetBodyOffset(), CFile::begin);
  mimeletter::AppendToEnd(message, out);
}

struct WriteMode {
  bool envelope;  // operator<<: envelope lines, "ParseResult" delimiters, closing-delimiter checks
};

// Writes the top-level parts; true when one of them was a plain or HTML body text part.
bool WriteTopLevelParts(CMimeLetter2& message, const CBufferEx<char>& boundary, bool insertsAllowed,
                        const WriteMode& mode, CBufferEx<char>& out) {
  CAttachment* const body = SingleTextBody(message);
  out.Append(message.GetAttachComments());
  bool bodyWritten = false;
  bool closeNeeded = false;
  int lastParseResult = 0;
  bool closedByPart = false;  // the part before wrote its own closing delimiter (an alternative body)
  for (CAttachment* part = message.GetHeadPart(); part != nullptr; part = part->GetYSiblingPtr()) {
    auto* extended = dynamic_cast<CAttachmentEx*>(part);
    if (extended != nullptr &&
        !part->IsType(attflag::kNotWrittenOut | attflag::kHeaderAsRead | attflag::kFirstAlternative)) {
      // An extended part says itself whether a delimiter line goes before it and whether it needs a closing one.
      if (extended->GetNoDelimiterBefore() == 0) {
        out.Append(boundary);
        out.Append("\r\n");
      }
      if (extended->GetNoClosingDelimiter() == 0) closeNeeded = true;
    } else if (!part->IsType(attflag::kNotWrittenOut | attflag::kHeaderAsRead | attflag::kFirstAlternative)) {
      int parseResult = 0;
      if (mode.envelope) {
        ReadDataStoreInt(part->GetDataStore(), L"ParseResult", parseResult, 0);
        lastParseResult = parseResult;
      }
      if (parseResult == 3) {
        out.Append("\r\n");
      } else if (parseResult == 4) {
        if (!closedByPart) {
          out.Append(boundary);
          out.Append("--\r\n\r\n");
        }
        closeNeeded = false;
      } else {
        out.Append(boundary);
        out.Append("\r\n");
        closeNeeded = true;
      }
    }
    if (part->PassesInserts() || (part->IsType(attflag::kBodyText) && insertsAllowed)) part->SetAttInserts(message);
    if (body != nullptr && part != body && part->IsType(attflag::kHeaderAsRead)) {
      AppendAsBody(*part, *body, out);
    } else {
      part->WritePart(out);
    }
    if (part->IsType(attflag::kBodyText) && (part->IsSubType(IAttType::plain) || part->IsSubType(IAttType::html))) {
      bodyWritten = true;
    }
    if (!part->IsType(attflag::kNotWrittenOut)) closedByPart = part->IsType(attflag::kFirstAlternative) != FALSE;
  }
  if (!closeNeeded) return bodyWritten;
  CBufferEx<char> closing(boundary);
  closing.Append("--\r\n");
  if (mode.envelope && (lastParseResult == 1 || out.Find(closing) >= 0)) return bodyWritten;
  out.Append(closing);
  return bodyWritten;
}

bool IsTextBody(CAttachment& part) {
  return part.IsCType(IAttType::text) && (part.IsSubType(IAttType::plain) || part.IsSubType(IAttType::html));
}

// A body's text as it stood (its header and stored bytes) and as the part writer gives it now.
struct BodyTexts {
  CBufferEx<char> stored;
  CBufferEx<char> written;
};

BodyTexts TextsOf(CAttachment& part) {
  BodyTexts texts;
  // A body that took its inserts in the main pass was written anew already; its stored text, a prefix of what
  // went out, must not be replaced a second time.
  if (!part.GetAttBanner().IsEmpty() || !part.GetAttFooter().IsEmpty()) return texts;
  part.GetHeaderParser().Write(texts.stored, false, true);
  part.DumpOriginalAtt(texts.stored);
  part.WritePart(texts.written);
  return texts;
}

// Banners and footers that reached no body text part: the body of a top-level multipart/related part (its
// first plain or HTML child, or the plain and HTML children of its multipart/alternative child) is written
// anew in place of its stored text.
void InsertIntoRelatedBody(CMimeLetter2& message, CBufferEx<char>& out) {
  BodyTexts htmlPair;
  BodyTexts plainPair;
  for (CAttachment* top = message.GetHeadPart(); top != nullptr; top = top->GetYSiblingPtr()) {
    if (!top->IsCType(IAttType::multipart) || !top->IsSubType(IAttType::related)) continue;
    bool found = false;
    for (auto* child = static_cast<CAttachment*>(top->GetChildPtr()); child != nullptr && !found;
         child = child->GetYSiblingPtr()) {
      if (IsTextBody(*child)) {
        htmlPair = TextsOf(*child);
        found = true;
      } else if (child->IsCType(IAttType::multipart) && child->IsSubType(IAttType::alternative)) {
        bool plain = false;
        bool html = false;
        for (auto* choice = static_cast<CAttachment*>(child->GetChildPtr()); choice != nullptr && !(plain && html);
             choice = choice->GetYSiblingPtr()) {
          if (!IsTextBody(*choice)) continue;
          if (choice->IsSubType(IAttType::plain)) {
            plainPair = TextsOf(*choice);
            plain = true;
          } else {
            htmlPair = TextsOf(*choice);
            html = true;
          }
        }
        found = plain || html;
      }
    }
  }
  for (BodyTexts* pair : {&htmlPair, &plainPair}) {
    if (!pair->stored.IsEmpty() && !pair->written.IsEmpty()) out.Replace(pair->stored, pair->written);
  }
}

bool HasInserts(CMimeLetter2& message) {
  return !message.GetFooter().IsEmpty() || !message.GetHTMLFooter().IsEmpty() || !message.GetBanner().IsEmpty() ||
         !message.GetHTMLBanner().IsEmpty();
}

void WriteMessage(CMimeLetter2& message, CBufferEx<char>& out, const WriteMode& mode) {
  CBufferEx<char> boundary;
  bool insertsAllowed = true;
  if (IsRebuiltMultipart(message)) {
    boundary = SettleMessageBoundary(message, mode.envelope);
  } else if (mode.envelope && message.GetHeadPart() != nullptr) {
    insertsAllowed = PrepareSingleTextBody(message);
  }
  // The buffer's storage is kept: a caller writing message after message reuses it. Room for the whole message
  // at once, as growing it step by step costs more than writing it.
  out.Empty();
  const int64_t room = static_cast<int64_t>(message.GetFileSize()) * 3 / 2 + 65536;
  out.Preallocate(static_cast<int>(std::min<int64_t>(room, 1 << 30)));
  out.Append(message.GetEncodedDataForMimeLetter(mode.envelope ? 1 : 0));
  const int headerEnd = out.GetLength();
  if (message.GetHeadPart() != nullptr) {
    const bool bodyWritten = WriteTopLevelParts(message, boundary, insertsAllowed, mode, out);
    if (mode.envelope && !bodyWritten && HasInserts(message)) InsertIntoRelatedBody(message, out);
  } else {
    CopyBodyFromFile(message, out);
  }
  if (out.GetLength() > headerEnd && HeaderRanToTheEnd(message)) EndHeader(out, headerEnd);
}
}  // namespace

CBufferEx<char>& operator<<(CBufferEx<char>& out, CMimeLetter2& message) {
  StampProcessed(message);
  WriteMessage(message, out, WriteMode{true});
  return out;
}

CBufferEx<char>& operator<(CBufferEx<char>& out, CMimeLetter2& message) {
  WriteMessage(message, out, WriteMode{false});
  return out;
}
