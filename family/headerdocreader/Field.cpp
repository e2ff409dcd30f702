// One field of a header block: its bytes, its name and its value in the kind callers ask for.
#include "family/headerdocreader/Field.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "family/headerdocreader/EncodedWords.h"
#include "family/headerdocreader/HeaderLines.h"
#include "family/textcodec/CharsetConvert.h"

namespace {

// Longest line a value written anew may have before it is folded at a blank; a plain string (often a structured
// value a caller built) is folded only at the hard line limit.
constexpr size_t kFoldColumn = 78;
constexpr size_t kHardLineLimit = 998;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Appends the value to `out`, which holds the field's line up to it: line breaks inside the value become folds, so
// a value can neither end the block nor start a field of its own, and a line longer than `limit` is folded at its
// last blank. One pass, in runs between blanks and line breaks: looking back for a blank at every byte of a long
// line without one made a long value quadratic.
void FoldValue(std::string_view text, size_t limit, std::string_view eol, std::string& out) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  out.reserve(out.size() + text.size() + 8);
  size_t lineStart = out.size();
  size_t column = out.size();  // the field's name in front of the value
  size_t blank = std::string::npos;  // the last blank written
  const auto foldAtBlank = [&] {
    if (blank == std::string::npos || blank <= lineStart) return;  // nowhere to fold
    out.insert(blank, eol);
    lineStart = blank + eol.size();
    blank = lineStart;  // the same blank, moved behind the inserted break
    column = 0;
  };
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++i;
      out += eol;
      if (i >= text.size() || !IsBlank(text[i])) {
        out += ' ';
        blank = out.size() - 1;
      }
      lineStart = out.size();
      column = 0;
      continue;
    }
    size_t end = i + 1;
    if (IsBlank(c)) {
      out += c;
      blank = out.size() - 1;
    } else {
      // A run without blanks folds at most once, at the blank in front of it, and only when it makes the line long.
      end = std::min(text.find_first_of(" \t\r\n", i), text.size());
      if (out.size() - lineStart + column + (end - i) > limit) foldAtBlank();
      out.append(text.data() + i, end - i);
    }
    if (out.size() - lineStart + column > limit) foldAtBlank();
    i = end;
  }
}

std::string OneLine(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

// Appends text with every line break as a blank, in runs between the breaks.
void AppendOneLine(CBufferEx<char>& out, std::string_view text) {
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    out.Append(text.data() + from, static_cast<int>(i - from));
    out.Append(" ", 1);
    from = i + 1;
  }
  out.Append(text.data() + from, static_cast<int>(text.size() - from));
}

// Writes "name: value" and `eol` at `to` for a value that decodes to itself (the usual field), unfolded and on one
// line: a line break before a blank goes, any other becomes a blank (as Unfold and OneLine would make it, without
// the two copies). One pass that also checks the value; the end of what it wrote, or null for a value that does
// not (the bytes written are then of no use). Room: PlainLineRoom.
char* WritePlainLine(char* to, std::string_view name, std::string_view text, std::string_view eol) {
  char* p = to;
  std::memcpy(p, name.data(), name.size());
  p += name.size();
  *p++ = ':';
  *p++ = ' ';
  const size_t n = text.size();
  size_t i = 0;
  for (;;) {
    const size_t run = headerdoc::PlainRun(text.substr(i));
    std::memcpy(p, text.data() + i, run);
    p += run;
    i += run;
    if (i >= n) break;
    if (headerdoc::StopsDecodingToItself(text, i)) return nullptr;
    const char c = text[i];
    const size_t lineBreak = c == '\r' ? (i + 1 < n && text[i + 1] == '\n' ? 2 : 0) : c == '\n' ? 1 : 0;
    if (lineBreak != 0 && i + lineBreak < n && IsBlank(text[i + lineBreak])) {
      i += lineBreak;  // the fold's line break goes, its blank stays
    } else {
      *p++ = c == '\r' || c == '\n' ? ' ' : c;
      ++i;
    }
  }
  std::memcpy(p, eol.data(), eol.size());
  return p + eol.size();
}

size_t PlainLineRoom(std::string_view name, std::string_view text, std::string_view eol) {
  return name.size() + 2 + text.size() + eol.size();
}

// The same appended to `out`; false, with nothing appended, for a value that does not decode to itself.
bool AppendPlainLine(CBufferEx<char>& out, std::string_view name, std::string_view text, std::string_view eol) {
  const int before = out.GetLength();
  char* const begin = out.GetBufferSetLength(before + static_cast<int>(PlainLineRoom(name, text, eol))) + before;
  char* const end = WritePlainLine(begin, name, text, eol);
  out.SetLength(end == nullptr ? before : before + static_cast<int>(end - begin));
  return end != nullptr;
}

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

Field::Field() = default;

Field::Field(const char* name) : m_name(std::in_place, name) {}

Field::Field(std::string_view raw, Kind kind, size_t nameLength, size_t colon)
    : m_borrowed(raw.data()), m_borrowedLength(raw.size()) {
  Parse(raw, kind, nameLength, colon);
}

Field::Field(const Field& other)
    : StateMachine(other),
      m_raw(std::in_place, other.RawView()),
      m_name(other.m_name),
      m_rawNameLength(other.m_rawNameLength),
      m_kind(other.m_kind),
      m_bodyBegin(other.m_bodyBegin),
      m_bodyEnd(other.m_bodyEnd),
      m_order(other.m_order),
      m_modified(other.m_modified),
      m_renamed(other.m_renamed),
      m_carriedChange(other.m_carriedChange),
      m_active(other.m_active) {
  for (size_t k = 0; k < m_values.size(); ++k)
    if (other.m_values[k]) m_values[k] = other.m_values[k]->Clone();
}

Field::~Field() = default;

int Field::Read(const char* data, int length) {
  if (!data || length <= 0) return 0;
  OwnBytes();
  std::string text(RawView());
  size_t before = text.size();
  text.append(data, static_cast<size_t>(length));
  headerdoc::LineStart s = headerdoc::ClassifyLine(text, true);
  size_t end;
  if (s.kind == headerdoc::LineKind::Terminator)
    end = text[0] == '\r' ? 2 : 1;
  else
    end = headerdoc::FindFieldEnd(text, 0, s.kind == headerdoc::LineKind::Field, true);
  if (end < before) end = before;
  RawBuffer().Append(data, static_cast<int>(end - before));
  return static_cast<int>(end - before);
}

void Field::FinaliseDataEntry() {
  std::string raw(RawView());
  headerdoc::LineStart s = headerdoc::ClassifyLine(raw, true);
  Kind kind = Unparsed;
  if (s.kind == headerdoc::LineKind::Field) kind = Normal;
  if (s.kind == headerdoc::LineKind::EnvelopeFrom) kind = EnvelopeFrom;
  if (s.kind == headerdoc::LineKind::Terminator) kind = Terminator;
  uint32_t order = m_order;
  bool modified = m_modified;
  Assign(raw, kind, s.nameLength, s.colon);
  m_order = order;
  m_modified = modified;
}

void Field::Clear() {
  if (m_raw) m_raw->Empty();
  m_borrowed = nullptr;
  m_borrowedLength = 0;
  if (m_name) m_name->Empty();
  m_rawNameLength = -1;
  m_kind = Normal;
  m_bodyBegin = m_bodyEnd = 0;
  m_modified = m_renamed = m_carriedChange = false;
  if (m_active >= 0) {  // values are made only when asked for
    for (auto& v : m_values) v.reset();
  }
  m_active = -1;
}

void Field::Assign(std::string_view raw, Kind kind, size_t nameLength, size_t colon) {
  Clear();
  RawBuffer() = raw;
  Parse(raw, kind, nameLength, colon);
}

void Field::MoveBorrowed(const char* from, const char* to) {
  if (m_borrowed != nullptr) m_borrowed = to + (m_borrowed - from);
}

void Field::OwnBytes() const {
  if (m_borrowed == nullptr) return;
  RawBuffer() = RawView();
  m_borrowed = nullptr;
}

CBufferEx<char>& Field::RawBuffer() const {
  if (!m_raw) m_raw.emplace();
  return *m_raw;
}

CBufferEx<char>& Field::NameBuffer() const {
  if (!m_name) m_name.emplace();
  return *m_name;
}

const CBufferEx<char>& Field::GetRawdata() const {
  OwnBytes();
  return RawBuffer();
}

// Where the name and the value stand in the field's bytes.
void Field::Parse(std::string_view raw, Kind kind, size_t nameLength, size_t colon) {
  m_kind = kind;
  int end = static_cast<int>(raw.size() - headerdoc::TrailingLineBreak(raw).size());
  int begin = 0;
  if (kind == Normal) {
    m_rawNameLength = static_cast<int>(nameLength);
    begin = static_cast<int>(colon) + 1;
    while (begin < end && (IsBlank(raw[begin]) || raw[begin] == '\r' || raw[begin] == '\n')) ++begin;
  } else if (kind == EnvelopeFrom) {
    constexpr std::string_view kFrom = "From ";
    if (raw.substr(0, kFrom.size()) == kFrom) m_rawNameLength = static_cast<int>(kFrom.size());  // read as it stands
    else NameBuffer() = kFrom;
  } else if (kind == Terminator) {
    end = 0;
  }
  m_bodyBegin = begin;
  m_bodyEnd = end < begin ? begin : end;
}

const CBufferEx<char>& Field::GetName() const {
  if (m_rawNameLength >= 0) {
    NameBuffer() = NameView();  // into the buffer a caller may hold from before
    m_rawNameLength = -1;
  }
  return NameBuffer();
}

void Field::SetName(const char* name) {
  NameBuffer() = name;
  m_rawNameLength = -1;
  m_kind = Normal;
  m_renamed = true;
}

std::string_view Field::RawBody() const {
  return RawView().substr(static_cast<size_t>(m_bodyBegin), static_cast<size_t>(m_bodyEnd - m_bodyBegin));
}

CHeaderTextManagerBase* Field::GetBody() {
  if (m_active < 0) GetValue(CHeaderTextManagerBase::String);
  return m_values[static_cast<size_t>(m_active)].get();
}

void* Field::GetValue(CHeaderTextManagerBase::Type kind) {
  if (kind < CHeaderTextManagerBase::Recipient || kind > CHeaderTextManagerBase::String) return nullptr;
  size_t k = static_cast<size_t>(kind);
  if (m_active == static_cast<int>(kind)) return m_values[k]->GetValue();
  std::string text;
  if (m_active >= 0) {
    const CHeaderTextManagerBase& current = *m_values[static_cast<size_t>(m_active)];
    if (current.IsChanged()) m_carriedChange = true;
    text.assign(current.GetText().View());
  } else {
    text.assign(RawBody());
  }
  if (!m_values[k]) m_values[k] = CHeaderTextManagerBase::Create(kind);
  m_values[k]->Init(text);
  m_active = static_cast<int>(kind);
  return m_values[k]->GetValue();
}

CBufferEx<char> Field::GetText() const {
  if (m_active >= 0) return m_values[static_cast<size_t>(m_active)]->GetText();
  return CBufferEx<char>(RawBody());
}

bool Field::PeekText(std::string_view& text) const {
  if (m_active < 0) {
    text = RawBody();
    return true;
  }
  if (m_active != CHeaderTextManagerBase::String) return false;
  text = m_values[static_cast<size_t>(m_active)]->GetStringBuffer()->View();
  return true;
}

bool Field::IsChanged() const {
  if (RawView().empty() || m_renamed || m_carriedChange) return true;
  return m_active >= 0 && m_values[static_cast<size_t>(m_active)]->IsChanged();
}

void Field::Write(CBufferEx<char>& out, bool storedForm, std::string_view eol) const {
  if (m_kind == Terminator) {
    std::string_view raw = RawView();
    if (raw.empty()) raw = eol;
    out.Append(raw.data(), static_cast<int>(raw.size()));
    return;
  }
  if (storedForm) {
    if (IsChanged()) {
      WriteNew(out, eol);
    } else {
      const std::string_view raw = RawView();
      out.Append(raw.data(), static_cast<int>(raw.size()));
    }
    return;
  }
  // The value as read is used in place; one changed is asked for its text.
  std::string_view text;
  CBufferEx<char> changed;
  if (!PeekText(text)) {
    changed = GetText();
    text = changed.View();
  }
  if (m_kind == Normal) {
    const std::string_view name = NameView();
    if (AppendPlainLine(out, name, text, eol)) return;
    out.Append(name.data(), static_cast<int>(name.size()));
    out.Append(": ", 2);
    AppendOneLine(out, headerdoc::DecodeHeaderTextToUtf8(text));
  } else if (IsAscii(text)) {
    AppendOneLine(out, text);  // raw text in ASCII reads as itself
  } else {
    AppendOneLine(out, textcodec::WideToUtf8(headerdoc::RawTextToWide(text)));
  }
  out.Append(eol.data(), static_cast<int>(eol.size()));
}

size_t Field::ChangedLineRoom(std::string_view eol) const {
  std::string_view text;
  return PeekText(text) ? PlainLineRoom(NameView(), text, eol) : 0;
}

bool Field::WriteDecodedLine(char*& to, std::string_view eol) const {
  std::string_view text;
  if (m_kind != Normal || !PeekText(text)) return false;
  char* const end = WritePlainLine(to, NameView(), text, eol);
  if (end == nullptr) return false;
  to = end;
  return true;
}

void Field::WriteNew(CBufferEx<char>& out, std::string_view eol) const {
  // The value where it is kept when it is text already, else its text.
  std::string_view text;
  CBufferEx<char> made;
  if (!PeekText(text)) {
    made = GetText();
    text = made.View();
  }
  std::string line;
  if (m_kind == Normal) {
    line.assign(NameView());
    line += ':';
    if (!text.empty()) {
      line += ' ';
      bool plain = m_active < 0 || m_active == CHeaderTextManagerBase::String;
      FoldValue(text, plain ? kHardLineLimit : kFoldColumn, eol, line);
    }
  } else {
    line = OneLine(text);
  }
  line += eol;
  out.Append(line.data(), static_cast<int>(line.size()));
}
