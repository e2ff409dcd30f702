// The part header; see CAttHeader.h.
#include "mimeletter/CAttHeader.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "mimeletter/CAttachment.h"
#include "mimeletter/CFileMsg.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/ParameterName.h"
#include "mimeletter/TrimText.h"

CBufferEx<char> CAttHeader::szDefaultEmptyBufferA;

namespace {
constexpr uint32_t kNoOrder = CKYRHeaderParser::kNoOrder;
constexpr int kWindow = 102400;

CBufferEx<char>* Text(void* value) { return static_cast<CBufferEx<char>*>(value); }
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }
}  // namespace

CAttHeader::CAttHeader(CMimeLetter2* message)
    : m_pMimeLetter(message), m_HeaderParser(std::make_unique<CKYRHeaderParser>(0)) {}

CAttHeader::CAttHeader(const CAttHeader& other)
    : CAttType(other),
      m_ContentType(other.m_ContentType),
      m_Boundary(other.m_Boundary),
      m_pMimeLetter(other.m_pMimeLetter),
      m_HeaderParser(other.m_HeaderParser->Clone()),
      m_bShared(other.m_bShared) {}

CAttHeader& CAttHeader::operator=(const CAttHeader& other) {
  if (this == &other) return *this;
  CAttType::operator=(other);
  m_ContentType = other.m_ContentType;
  m_Boundary = other.m_Boundary;
  m_pMimeLetter = other.m_pMimeLetter;
  m_HeaderParser.reset(other.m_HeaderParser->Clone());
  m_bShared = other.m_bShared;
  return *this;
}

CAttHeader::~CAttHeader() = default;

CBufferEx<char> CAttHeader::GetContentEncod() {
  std::string_view text;
  return m_HeaderParser->FindText("Content-Transfer-Encoding", true, text) ? CBufferEx<char>(text) : CBufferEx<char>();
}

CBufferEx<char> CAttHeader::GetContentDisp() {
  std::string_view text;
  return m_HeaderParser->FindText("Content-Disposition", true, text) ? CBufferEx<char>(text) : CBufferEx<char>();
}

void CAttHeader::SetLastField(const char* name, std::string_view value) {
  auto values = m_HeaderParser->GetVariable(name, 3, 1, kNoOrder);
  if (!values.empty()) *Text(values.back()) = value;
}

void CAttHeader::SetLastField(const char* name, const char* value) {
  SetLastField(name, value != nullptr ? std::string_view(value) : std::string_view());
}

void CAttHeader::SetContentType(const char* text) {
  m_ContentType = CContField(text);
  SetLastField("Content-Type", text);
}

void CAttHeader::SetContentDisp(const char* text) { SetLastField("Content-Disposition", text); }
void CAttHeader::SetContentEncod(const char* text) { SetLastField("Content-Transfer-Encoding", text); }

void CAttHeader::SetCharset(const char* value) {
  SetCharsetValue(value);
  CBufferEx<char> text(m_ContentType);
  CBufferEx<char> lower(text);
  lower.MakeLower();
  const size_t found = mimeletter::FindParameterName(lower.View(), 0, "charset");
  const int at = found == std::string_view::npos ? -1 : static_cast<int>(found);
  CBufferEx<char> inserted;
  inserted.Format(lower.Find("text") >= 0 ? "charset=%s" : "text/plain;charset=%s", value);
  if (at >= 0) {
    int end = text.Find(';', at);
    if (end < 0) end = text.FindOneOf("\r\n\t ");
    if (end < at) end = text.GetLength();
    text.Delete(at, end - at);
    text.Insert(at, inserted);
  } else {
    CBufferEx<char> trimmed(text);
    trimmed.TrimRight();
    if (!trimmed.IsEmpty() && trimmed[trimmed.GetLength() - 1] != ';') text.Append(";");
    text.Append(inserted);
  }
  SetContentType(text.GetData());
}

void CAttHeader::CopyMessageField(CMimeLetter2& message, const char* name) {
  // The message's first value is read where it stands; one that is there goes over up to its first zero byte.
  CKYRHeaderParser* header = message.CHeader::GetHeaderParser();
  std::string_view value;
  if (header == nullptr || !header->FindText(name, false, value) || value.empty()) return;
  SetLastField(name, value.substr(0, value.find('\0')));
}

void CAttHeader::CopyMessageContentFields(CMimeLetter2& message) {
  CContField* type = message.GetContentType();
  if (!type->IsEmpty()) SetLastField("Content-Type", type->GetData());
  CopyMessageField(message, "Content-Transfer-Encoding");
  CopyMessageField(message, "Content-Disposition");
  m_ContentType = *type;
  m_HeaderParser->AddTerminator();
}

void CAttHeader::CopyContentFields(CKYRHeaderParser& header) {
  std::string_view type;
  if (!header.FindText("Content-Type", true, type) || type.empty()) type = "text/plain; charset=us-ascii";
  const std::string value(type.substr(0, type.find('\0')));
  SetContentType(value.c_str());
  for (const char* name : {"Content-Transfer-Encoding", "Content-Disposition"}) {
    std::string_view field;
    if (header.FindText(name, false, field) && !field.empty()) SetLastField(name, field.substr(0, field.find('\0')));
  }
  m_HeaderParser->AddTerminator();
}

void CAttHeader::TransferConfig2Attach(CMimeLetter2& message) {
  CopyMessageContentFields(message);
  // The body's stored bytes begin with the line break its header ended with: written as they stood, behind the
  // header, they bring it along.
  m_bShared = message.HeaderSharesLineBreak() ? TRUE : FALSE;
  CKYRHeaderParser* header = message.CHeader::GetHeaderParser();
  if (header == nullptr) return;
  // The body's description goes with the body; the message keeps any earlier ones (a header should have one).
  std::vector<std::unique_ptr<Field>> descriptions;
  for (auto field = header->GetBeginIterator(); field != header->GetEndIterator(); ++field) {
    if ((*field)->IsNamed("Content-Description")) descriptions.push_back(std::make_unique<Field>(**field));
  }
  if (!descriptions.empty()) {
    header->DeleteField("Content-Description");
    m_HeaderParser->AppendField(descriptions.back().release());
    descriptions.pop_back();
    for (auto& earlier : descriptions) header->AppendField(earlier.release());
  }
  // A multipart body has neither; the part carries them now.
  header->DeleteField("Content-Transfer-Encoding");
  header->DeleteField("Content-Disposition");
}

int CAttHeader::ParseComments(std::string_view& buffer, const CBufferEx<char>& boundary) {
  const std::string_view delimiter = boundary.View();
  if (buffer.empty() || delimiter.empty() || buffer.substr(0, delimiter.size()) == delimiter) return 0;
  int length = boundary.GetLength();
  const int at = CMimeLetter2::FindBoundary(buffer, boundary, length, m_pMimeLetter, 0);
  if (at > 0) {
    m_Comment = buffer.substr(0, static_cast<size_t>(at));
    buffer.remove_prefix(static_cast<size_t>(at));
  }
  return 0;
}

void CAttHeader::AppendToHeaderPart(std::string_view text) {
  if (m_pMimeLetter == nullptr || text.empty()) return;
  CAttachment* head = m_pMimeLetter->GetHeadPart();
  if (head == nullptr || head->m_hFile == CFile::hFileNull) return;
  head->SeekToEnd();
  head->Write(text.data(), static_cast<UINT>(text.size()));
}

// Length of the line break at `pos` (CR LF, LF or a lone CR); 0 when there is none.
static int LineBreakAt(std::string_view text, int pos) {
  if (pos < 0 || pos >= static_cast<int>(text.size())) return 0;
  if (text[static_cast<size_t>(pos)] == '\r') {
    return pos + 1 < static_cast<int>(text.size()) && text[static_cast<size_t>(pos) + 1] == '\n' ? 2 : 1;
  }
  return text[static_cast<size_t>(pos)] == '\n' ? 1 : 0;
}

// Up to `count` bytes of `text` from `pos`, both clamped to the text.
static std::string_view Mid(std::string_view text, int pos, int count) {
  const size_t from = std::min(static_cast<size_t>(std::max(pos, 0)), text.size());
  return text.substr(from, static_cast<size_t>(std::max(count, 0)));
}

int CAttHeader::ParseHeaderInfo(CFileMsg& file, CBufferEx<char>& boundary) {
  const LONGLONG first = static_cast<LONGLONG>(file.GetPosition());
  // A body without MIME structure has no delimiter line and no part header: the body starts where the file stands.
  if (boundary.IsEmpty()) {
    if (first < static_cast<LONGLONG>(file.GetLength())) return 0;
    m_bEmpty = TRUE;
    return 1;
  }
  // The window is read where the file is held in memory (the position left where a read would leave it),
  // else into room kept per thread across parts (parsing one header does not nest).
  static thread_local CBufferEx<char> room;
  const int lookAhead = boundary.GetLength() + 2;
  int held = kWindow + lookAhead;
  std::string_view window;
  int ahead = 0;
  if (const char* bytes = file.MirroredAt(first, held)) {
    window = std::string_view(bytes, static_cast<size_t>(std::min(held, kWindow)));
    ahead = held - kWindow;
    file.Seek(first + static_cast<LONGLONG>(window.size()), CFile::begin);
  } else {
    room.SetLength(0);
    ahead = file.ReadAhead(room, kWindow, lookAhead);
    window = room.View();
  }
  if (window.empty()) {
    m_bEmpty = TRUE;
    return 1;
  }
  // A delimiter line at the very start, without the line break in front of it, is a delimiter too.
  const std::string_view bare = mimeletter::TrimLeft(boundary.View());
  const int bareLength = static_cast<int>(bare.size());
  int B = boundary.GetLength();
  int P = -1;
  if (CMimeLetter2::IsDelimiterLineAt(window, 0, bare)) {
    P = 0;
    B = bareLength;
  }
  if (P < 0) {
    ParseComments(window, boundary);
    P = CMimeLetter2::FindBoundary(window, boundary, B, m_pMimeLetter, 0);
  }
  const int length = static_cast<int>(window.size());
  const int K = m_Comment.GetLength();
  if (P != 0) return 3;
  // The closing delimiter.
  if (Mid(window, B, 2) == "--") {
    bool onlyBreaks = true;
    for (int i = B + 2; i < length && onlyBreaks; ++i) onlyBreaks = IsLineBreak(window[static_cast<size_t>(i)]);
    if (onlyBreaks && ahead <= 0) {
      m_bEmpty = TRUE;
      return 2;
    }
    int skip = B + 2;
    while (skip < length && (window[static_cast<size_t>(skip)] == ' ' || window[static_cast<size_t>(skip)] == '\t')) {
      ++skip;
    }
    skip += LineBreakAt(window, skip);
    file.Seek(first + K + skip, CFile::begin);
    return 4;
  }
  // Blanks after the delimiter belong to its line.
  int after = B;
  while (after < length && (window[static_cast<size_t>(after)] == ' ' || window[static_cast<size_t>(after)] == '\t')) {
    ++after;
  }
  const int lineEnd = after + LineBreakAt(window, after);
  int E = 0;
  int S = 0;
  const int blank = LineBreakAt(window, lineEnd);
  if (blank == 0) {
    const int H = m_HeaderParser->Read(window.data() + lineEnd, length - lineEnd);
    m_pParserResults = std::make_unique<CHeaderParserResults>(m_HeaderParser.get(), false);
    E = lineEnd + H;
  } else {
    // A blank line right after the delimiter line: no header lines.
    E = lineEnd + blank;
    m_HeaderParser->Read("\r\n", 2);
  }
  // A header followed directly by the next delimiter line: the body is empty.
  const bool emptyBody = CMimeLetter2::IsDelimiterLineAt(window, static_cast<size_t>(E), bare);
  if (emptyBody) {
    m_bShared = TRUE;
    S = E >= 2 && Mid(window, E - 2, 2) == "\r\n" ? 2 : 1;
  }
  // No header lines and no body (CR LF, CR LF, then the next delimiter): the part has no header text, and the
  // delimiter line would stand in the header part twice.
  const bool noHeaderText = emptyBody && blank != 0 && (lineEnd - after) + blank >= 4;
  if (!noHeaderText) AppendToHeaderPart(Mid(window, 0, E));
  std::string_view value;
  if (!m_HeaderParser->FindText("Content-Type", true, value)) {
    m_HeaderType |= 0x80;
  } else {
    ParseTypeInfo(value);
    m_ContentType = CContField(value);
    if (IsCType(multipart) && m_ContentType.GetBoundOffset() != -1) {
      m_Boundary = m_ContentType.GetBoundary();
      // The part's own first delimiter right behind its header: keep the line break in front of it in the body.
      const std::string_view own = m_Boundary.View().substr(std::min<size_t>(2, m_Boundary.View().size()));
      if (S == 0 && E > 0 && CMimeLetter2::IsDelimiterLineAt(window, static_cast<size_t>(E), own)) {
        m_bShared = TRUE;
        S = E >= 2 && Mid(window, E - 2, 2) == "\r\n" ? 2 : 1;
      }
    }
  }
  file.Seek(first + K + E - S, CFile::begin);
  return E >= length && ahead <= 0 ? 1 : 0;
}
