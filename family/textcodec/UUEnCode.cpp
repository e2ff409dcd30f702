// The uuencode transfer codec; see UUEnCode.h.
//
// Decoding runs byte by byte, so a body may arrive in blocks of any size. Each line is judged whole: its
// decoded bytes (at most 63) wait in the state until the line break shows it is not the "end" line.
#include "family/textcodec/UUEnCode.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/win/CodePage.h"

IMPLEMENT_DYNCREATE(CUUEnCode, CMIMECode)

namespace {

constexpr char kBeginWord[] = "begin ";
constexpr int kBeginWordLength = 6;
constexpr int kMaxNameLength = 1024;
// A loose begin line keeps enough text for its mode, blanks and a name of the longest length.
constexpr int kMaxLooseLength = 2 * kMaxNameLength;

// White space that may stand around the mode (a line break ends the line before it could count).
bool IsModeSpace(unsigned char c) { return c == '\t' || c == '\v' || c == '\f' || c == '\r'; }
bool IsOctal(unsigned char c) { return c >= '0' && c <= '7'; }
// Blanks after the word begin and around the mode of a loose begin line.
bool IsLooseBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\0'; }
// White space around the word of the "end" line.
bool IsEndSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// The name of a loose begin line from what follows "begin": blanks, a mode of any digits and blanks go first.
CBufferEx<char> LooseName(const CBufferEx<char>& text) {
  int i = 0;
  while (i < text.GetLength() && IsLooseBlank(static_cast<unsigned char>(text[i]))) ++i;
  while (i < text.GetLength() && text[i] >= '0' && text[i] <= '9') ++i;
  while (i < text.GetLength() && IsLooseBlank(static_cast<unsigned char>(text[i]))) ++i;
  return text.Mid(i, kMaxNameLength);
}

char EncodeSixBits(unsigned v) { return v == 0 ? '`' : static_cast<char>(v + 32); }

}  // namespace

CUUEnCode::CUUEnCode() = default;
CUUEnCode::CUUEnCode(const CUUEnCode& other) : CMIMECode() { *this = other; }

CUUEnCode& CUUEnCode::operator=(const CUUEnCode& other) {
  m_FileName = other.m_FileName;
  m_decode = other.m_decode;
  m_encode = other.m_encode;
  return *this;
}

CUUEnCode::~CUUEnCode() = default;

void CUUEnCode::SetFileName(const char* name) {
  m_FileName = name;
  // The name stands on the begin line: a line break in it would end the line.
  for (int i = 0; i < m_FileName.GetLength(); ++i) {
    const char c = m_FileName.GetAt(i);
    if (c == '\r' || c == '\n' || c == '\0') m_FileName.SetAt(i, '_');
  }
}

void CUUEnCode::SetFileName(const wchar_t* name) {
  const std::string narrow = amwin::WideToNarrow(name != nullptr ? name : L"", CP_ACP);
  SetFileName(narrow.c_str());
}

// --- decoding -------------------------------------------------------------------------------------------

// One byte of a line that may be a begin line (never its line break).
void CUUEnCode::SeekBeginByte(unsigned char c) {
  DecodeState& s = m_decode;
  if (s.loose && s.looseText.GetLength() < kMaxLooseLength) s.looseText.AppendChar(static_cast<char>(c));
  switch (s.begin) {
    case BeginStep::Word:
      // "begin" and any blank make a loose begin line; only a space can go on to the strict form.
      if (s.wordPos == kBeginWordLength - 1) s.loose = IsLooseBlank(c);
      if (static_cast<char>(c) == kBeginWord[s.wordPos]) {
        if (++s.wordPos == kBeginWordLength) s.begin = BeginStep::ModeLead;
      } else {
        s.begin = BeginStep::Dead;
      }
      return;
    case BeginStep::Name:
      if (s.name.GetLength() < kMaxNameLength) s.name.AppendChar(static_cast<char>(c));
      return;
    case BeginStep::Dead:
      return;
    default:
      break;
  }
  if (c == ' ') {
    // The mode field ends: it must have been an octal number, optionally signed, prefixed and blank-padded.
    const bool valid = s.begin == BeginStep::ModeZero || s.begin == BeginStep::ModeDigit ||
                       s.begin == BeginStep::ModeTrail;
    s.begin = valid ? BeginStep::Name : BeginStep::Dead;
    s.name.Empty();
    return;
  }
  const bool space = IsModeSpace(c);
  const bool digit = IsOctal(c);
  BeginStep next = BeginStep::Dead;
  switch (s.begin) {
    case BeginStep::ModeLead:
      if (space) next = BeginStep::ModeLead;
      else if (c == '+' || c == '-') next = BeginStep::ModeSign;
      else if (c == '0') next = BeginStep::ModeZero;
      else if (digit) next = BeginStep::ModeDigit;
      break;
    case BeginStep::ModeSign:
      if (c == '0') next = BeginStep::ModeZero;
      else if (digit) next = BeginStep::ModeDigit;
      break;
    case BeginStep::ModeZero:
      if (c == 'o' || c == 'O') next = BeginStep::ModePrefix;
      else if (digit) next = BeginStep::ModeDigit;
      else if (c == '_') next = BeginStep::ModeUnderscore;
      else if (space) next = BeginStep::ModeTrail;
      break;
    case BeginStep::ModePrefix:
      if (c == '_') next = BeginStep::ModeUnderscore;
      else if (digit) next = BeginStep::ModeDigit;
      break;
    case BeginStep::ModeDigit:
      if (digit) next = BeginStep::ModeDigit;
      else if (c == '_') next = BeginStep::ModeUnderscore;
      else if (space) next = BeginStep::ModeTrail;
      break;
    case BeginStep::ModeUnderscore:
      if (digit) next = BeginStep::ModeDigit;
      break;
    case BeginStep::ModeTrail:
      if (space) next = BeginStep::ModeTrail;
      break;
    default:
      break;
  }
  s.begin = next;
}

// The line read for a begin line has ended: what kind of begin line it was and its name. Recognition starts
// anew for the next line.
CUUEnCode::BeginKind CUUEnCode::EndBeginLine(CBufferEx<char>& name) {
  DecodeState& s = m_decode;
  BeginKind kind = BeginKind::None;
  if (s.begin == BeginStep::Name) {
    kind = BeginKind::Strict;
    name = s.name;
  } else if (s.loose) {
    kind = BeginKind::Loose;
    name = LooseName(s.looseText);
  }
  name.TrimRight(" \t\r\n\f");
  s.wordPos = 0;
  s.begin = BeginStep::Word;
  s.loose = false;
  s.looseText.Empty();
  s.name.Empty();
  return kind;
}

// A strict begin line opens the block; a loose one opens it on trial, until the next line shows data or "end".
void CUUEnCode::StartBlock(BeginKind kind, const CBufferEx<char>& name) {
  DecodeState& s = m_decode;
  s.lineChars = 0;
  s.tentative = kind == BeginKind::Loose;
  if (kind == BeginKind::None) {
    s.phase = DecodePhase::SeekBegin;
    return;
  }
  s.phase = DecodePhase::Data;
  if (s.tentative) {
    s.tentativeName = name;
  } else {
    m_FileName = name;
  }
}

void CUUEnCode::StartDataLine(unsigned char countChar) {
  DecodeState& s = m_decode;
  s.lineChars = 1;
  s.toDecode = (countChar - ' ') & 63;
  s.leftChar = 0;
  s.leftBits = 0;
  s.badData = false;
  s.lineLength = 0;
  s.end = EndStep::Lead;
}

void CUUEnCode::DataByte(unsigned char c, CBufferEx<char>& out) {
  DecodeState& s = m_decode;
  // The first line after a loose begin line may turn out to be a begin line itself.
  if (s.tentative && c != '\n') SeekBeginByte(c);
  if (s.lineChars == 0) {
    StartDataLine(c);
  } else {
    ++s.lineChars;
  }
  switch (s.end) {
    case EndStep::Lead: s.end = c == 'e' ? EndStep::E : (IsEndSpace(c) ? EndStep::Lead : EndStep::Dead); break;
    case EndStep::E: s.end = c == 'n' ? EndStep::N : EndStep::Dead; break;
    case EndStep::N: s.end = c == 'd' ? EndStep::D : EndStep::Dead; break;
    case EndStep::D: s.end = IsEndSpace(c) ? EndStep::D : EndStep::Dead; break;
    case EndStep::Dead: break;
  }
  if (c == '\n') {
    FinishDataLine(out);
    return;
  }
  if (s.lineChars == 1) return;  // the count character
  if (s.toDecode == 0) return;  // blanks, '`' or trailing garbage after the counted characters
  unsigned value = 0;
  if (c != '\r') {
    if (c < ' ' || c > '`') s.badData = true;
    value = (c - ' ') & 63u;
  }
  s.leftChar = (s.leftChar << 6) | value;
  s.leftBits += 6;
  if (s.leftBits >= 8) {
    s.leftBits -= 8;
    s.line[s.lineLength++] = static_cast<unsigned char>((s.leftChar >> s.leftBits) & 0xFF);
    s.leftChar &= (1u << s.leftBits) - 1;
    --s.toDecode;
  }
}

void CUUEnCode::FinishDataLine(CBufferEx<char>& out) {
  DecodeState& s = m_decode;
  s.lineChars = 0;
  if (s.tentative) {
    CBufferEx<char> name;
    const BeginKind kind = EndBeginLine(name);
    if (s.end != EndStep::D && s.badData) {
      // No block after all: the line may open one.
      StartBlock(kind, name);
      return;
    }
    s.tentative = false;
    m_FileName = s.tentativeName;
  }
  if (s.end == EndStep::D) {
    s.phase = DecodePhase::Done;
    return;
  }
  if (s.badData) {
    s.phase = DecodePhase::Failed;
    return;
  }
  // A short line: the missing characters count as zero bits.
  while (s.toDecode > 0) {
    s.leftChar <<= 6;
    s.leftBits += 6;
    if (s.leftBits >= 8) {
      s.leftBits -= 8;
      s.line[s.lineLength++] = static_cast<unsigned char>((s.leftChar >> s.leftBits) & 0xFF);
      s.leftChar &= (1u << s.leftBits) - 1;
      --s.toDecode;
    }
  }
  out.Append(reinterpret_cast<const char*>(s.line), s.lineLength);
  s.lineLength = 0;
}

void CUUEnCode::DecodeByte(unsigned char c, CBufferEx<char>& out) {
  DecodeState& s = m_decode;
  switch (s.phase) {
    case DecodePhase::SeekBegin:
      if (c == '\n') {
        CBufferEx<char> name;
        const BeginKind kind = EndBeginLine(name);
        StartBlock(kind, name);
      } else {
        SeekBeginByte(c);
      }
      break;
    case DecodePhase::Data:
      DataByte(c, out);
      break;
    case DecodePhase::Done:
    case DecodePhase::Failed:
      break;
  }
}

int CUUEnCode::TransferDecode(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int more) {
  state = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(in.GetData());
  const int n = in.GetLength();
  for (int i = 0; i < n && m_decode.phase != DecodePhase::Done && m_decode.phase != DecodePhase::Failed; ++i) {
    DecodeByte(p[i], out);
  }
  int result = m_decode.phase == DecodePhase::Failed ? 0 : 1;
  if (!more) {
    DecodeState& s = m_decode;
    if (s.phase == DecodePhase::SeekBegin) {
      // A last line without a line break: a strict begin line still opens an empty block, a loose one has
      // nothing after it to show it is one.
      CBufferEx<char> name;
      const BeginKind kind = EndBeginLine(name);
      if (kind == BeginKind::Strict) StartBlock(kind, name);
    }
    if (s.phase == DecodePhase::Data && s.lineChars > 0) FinishDataLine(out);
    // Without a begin line nothing was decoded: the body is not uuencoded.
    const bool begun = s.phase == DecodePhase::Done || (s.phase == DecodePhase::Data && !s.tentative);
    result = begun ? 1 : 0;
    m_decode = DecodeState();
  }
  return result;
}

// --- encoding -------------------------------------------------------------------------------------------

void CUUEnCode::EncodeLine(const unsigned char* bytes, int count, CBufferEx<char>& out) {
  char line[2 + 4 * (kBytesPerLine / 3) + 2];
  int length = 0;
  line[length++] = EncodeSixBits(static_cast<unsigned>(count));
  for (int i = 0; i < count; i += 3) {
    const unsigned b0 = bytes[i];
    const unsigned b1 = i + 1 < count ? bytes[i + 1] : 0;
    const unsigned b2 = i + 2 < count ? bytes[i + 2] : 0;
    line[length++] = EncodeSixBits(b0 >> 2);
    line[length++] = EncodeSixBits(((b0 & 0x03) << 4) | (b1 >> 4));
    line[length++] = EncodeSixBits(((b1 & 0x0F) << 2) | (b2 >> 6));
    line[length++] = EncodeSixBits(b2 & 0x3F);
  }
  line[length++] = '\r';
  line[length++] = '\n';
  out.Append(line, length);
}

void CUUEnCode::WriteBeginLine(CBufferEx<char>& out) {
  out.Append("begin 666 ");
  out.Append(m_FileName.IsEmpty() ? CBufferEx<char>("AM_Data") : m_FileName);
  out.Append("\r\n");
}

int CUUEnCode::TransferEncode(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int last) {
  state = 0;
  EncodeState& s = m_encode;
  if (!s.begun) {
    if (WritesBeginLine()) WriteBeginLine(out);
    s.begun = true;
  }
  const unsigned char* p = reinterpret_cast<const unsigned char*>(in.GetData());
  const int n = in.GetLength();
  int i = 0;
  while (i < n) {
    if (s.pendingCount == 0 && n - i >= kBytesPerLine) {
      EncodeLine(p + i, kBytesPerLine, out);
      i += kBytesPerLine;
      continue;
    }
    const int take = std::min(kBytesPerLine - s.pendingCount, n - i);
    std::memcpy(s.pending + s.pendingCount, p + i, static_cast<size_t>(take));
    s.pendingCount += take;
    i += take;
    if (s.pendingCount == kBytesPerLine) {
      EncodeLine(s.pending, kBytesPerLine, out);
      s.pendingCount = 0;
    }
  }
  if (last) {
    if (s.pendingCount > 0) EncodeLine(s.pending, s.pendingCount, out);
    out.Append("`\r\nend\r\n");
    m_encode = EncodeState();
  }
  return 1;
}

void CUUEnCode::Reset() {
  m_decode = DecodeState();
  m_encode = EncodeState();
}

BOOL CUUEnCode::CopyFrom(const CMIMECode& source) {
  if (!source.IsKindOf(RUNTIME_CLASS(CUUEnCode))) return FALSE;
  *this = static_cast<const CUUEnCode&>(source);
  return TRUE;
}
