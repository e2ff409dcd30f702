// The header block: chunked reading into fields, lookup and change by name, and writing back.
#include "family/headerdocreader/CKYRHeaderParser.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "family/headerdocreader/HeaderLines.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// "<address>", a quoted name followed by "<address>", or a bare address up to the next blank.
size_t ReadEnvelopeSender(std::string_view line, size_t i, CRecipient& from) {
  auto quotedEnd = [&](size_t q) {
    for (++q; q < line.size(); ++q) {
      if (line[q] == '\\') ++q;
      else if (line[q] == '"') return q + 1;
    }
    return line.size();
  };
  if (i < line.size() && line[i] == '"') {
    size_t end = quotedEnd(i);
    size_t lt = end;
    while (lt < line.size() && IsBlank(line[lt])) ++lt;
    if (lt < line.size() && line[lt] == '<') {
      size_t close = line[end - 1] == '"' && end - 1 > i ? end - 1 : end;
      std::string_view quoted = line.substr(i + 1, close - i - 1);
      std::string name;
      for (size_t k = 0; k < quoted.size(); ++k) {
        if (quoted[k] == '\\' && k + 1 < quoted.size()) ++k;
        name += quoted[k];
      }
      from.SetDisplayName(CBufferEx<char>(name.data(), static_cast<int>(name.size())));
      i = lt;
    }
  }
  size_t end = i;
  if (i < line.size() && line[i] == '<') {
    while (end < line.size() && line[end] != '>') end = line[end] == '"' ? quotedEnd(end) : end + 1;
    from.SetAddress(CBufferEx<char>(line.substr(i + 1, end - i - 1)));
    from.SetAngleForm(true);
    return end < line.size() ? end + 1 : end;
  }
  while (end < line.size() && !IsBlank(line[end])) end = line[end] == '"' ? quotedEnd(end) : end + 1;
  from.SetAddress(CBufferEx<char>(line.substr(i, end - i)));
  from.SetAngleForm(false);
  return end;
}

}  // namespace

CKYRHeaderParser::CKYRHeaderParser(int envelope)
    : m_fields(FieldList::allocator_type(m_arena)), m_envelope(envelope != 0), m_searchPos(m_fields.end()) {}

CKYRHeaderParser::~CKYRHeaderParser() = default;

CKYRHeaderParser* CKYRHeaderParser::Clone() const {
  auto* copy = new CKYRHeaderParser(m_envelope ? 1 : 0);
  for (const auto& f : m_fields) {
    copy->m_fields.emplace_back(*f);
    if (f.get() == m_openTail) copy->m_openTail = copy->m_fields.back().get();
  }
  if (m_terminator) copy->m_terminator.emplace(*m_terminator);
  copy->m_pending = m_pending;
  copy->m_eol = m_eol;
  copy->m_eolKnown = m_eolKnown;
  copy->m_ended = m_ended;
  copy->m_noWriteTerminator = m_noWriteTerminator;
  copy->m_taken = m_taken;
  copy->m_reserved = m_reserved;
  return copy;
}

int CKYRHeaderParser::Read(const char* data, int length) {
  if (m_ended || !data || length <= 0) return 0;
  Reopen();
  size_t before = m_pending.size();
  // With nothing pending the fields are taken from the caller's bytes, which often hold the whole message: only
  // what does not make a whole field yet is kept.
  const bool direct = m_pending.empty();
  if (!direct) m_pending.append(data, static_cast<size_t>(length));
  const std::string_view bytes = direct ? std::string_view(data, static_cast<size_t>(length)) : m_pending;
  const FieldIterator last = LastField();
  size_t pos = 0;
  while (!m_ended && TakeField(bytes, pos, false, before)) {
  }
  Keep(bytes.substr(0, pos), After(last));
  size_t taken = static_cast<size_t>(length);
  if (m_ended) {
    taken = m_bodyStart > before ? m_bodyStart - before : 0;
    m_pending.clear();
  } else {
    if (direct) m_pending.assign(bytes.substr(pos));
    else m_pending.erase(0, pos);
    if (pos != 0) m_scanned = 0;
  }
  m_taken += taken;
  return static_cast<int>(taken);
}

// Moves the field or line at `pos` of `bytes` (the pending bytes, or a chunk read while none were pending) into
// the fields; false when it needs more input or the block ended. `before` is where this chunk began: a line that
// turns out to be no field although some of its bytes were already reported as header (it straddles two chunks)
// stays in the header as a line of its own.
bool CKYRHeaderParser::TakeField(std::string_view bytes, size_t& pos, bool final, size_t before) {
  std::string_view rest = bytes.substr(pos);
  if (rest.empty()) return false;
  bool atStart = m_fields.empty() && pos == 0;
  headerdoc::LineStart s = headerdoc::ClassifyLine(rest, final);
  if (s.kind == headerdoc::LineKind::EnvelopeFrom && !m_envelope) s.kind = headerdoc::LineKind::NotAField;
  if (s.kind == headerdoc::LineKind::NeedMore) return false;
  if (s.kind == headerdoc::LineKind::Terminator) {
    size_t len = rest[0] == '\r' ? 2 : 1;
    MakeTerminator(rest.substr(0, len));
    if (!m_eolKnown) m_eol.assign(rest.substr(0, len));
    m_eolKnown = true;
    pos += len;
    m_ended = true;
    m_bodyStart = pos;
    return false;
  }
  bool kept = s.kind != headerdoc::LineKind::NotAField || pos < before;
  if (!kept) {
    m_ended = true;
    m_bodyStart = pos;
    return false;
  }
  bool folds = s.kind == headerdoc::LineKind::Field;
  size_t from = folds ? s.colon : 0;
  if (pos == 0 && m_scanned > from + 1) from = m_scanned - 1;  // a long field fed in small chunks: go on
  size_t end = headerdoc::FindFieldEnd(rest, from, folds, final);
  if (end == std::string_view::npos) {
    if (pos == 0) m_scanned = rest.size();
    return false;
  }
  m_scanned = 0;
  Field::Kind kind = folds ? Field::Normal
                     : s.kind == headerdoc::LineKind::EnvelopeFrom ? Field::EnvelopeFrom
                                                                    : Field::Unparsed;
  Field* field = m_fields.emplace_back(rest.substr(0, end), kind, s.nameLength, s.colon).get();
  if (kind == Field::EnvelopeFrom && atStart) field->SetOrderForHalskHeader(0);
  if (kind == Field::Normal) field->SetOrderForHalskHeader(ReservedOrder(*field));
  if (!m_eolKnown) {
    std::string_view eol = headerdoc::TrailingLineBreak(rest.substr(0, end));
    if (!eol.empty()) m_eol.assign(eol);
    m_eolKnown = !eol.empty();
  }
  pos += end;
  if (kind == Field::Unparsed) {  // a straddling line that is no field ends the block after it
    m_ended = !final;
    m_bodyStart = pos;
    return false;
  }
  return true;
}

// Makes the bytes still pending into the last field, so a caller who asks before the block ended sees them.
void CKYRHeaderParser::Settle() {
  if (m_ended || m_pending.empty()) return;
  const FieldIterator last = LastField();
  size_t pos = 0;
  while (TakeField(m_pending, pos, true, m_pending.size())) {
  }
  if (pos < m_pending.size()) {
    m_fields.emplace_back(std::string_view(m_pending).substr(pos), Field::Unparsed, 0, 0);
  }
  m_openTail = m_fields.empty() ? nullptr : m_fields.back().get();
  if (After(last) != m_fields.end()) {
    // The last field goes back to the pending bytes when more input comes: it holds a copy of its own, which
    // goes with it, so asking again and again while a long field comes in small chunks keeps no copies of it.
    const size_t tailStart = static_cast<size_t>(m_openTail->RawView().data() - m_pending.data());
    m_openTail->OwnBytes();
    Keep(std::string_view(m_pending).substr(0, tailStart), After(last));
  }
  m_pending.clear();
  m_scanned = 0;
}

// More input after Settle: the unchanged last field goes back to the pending bytes it came from.
void CKYRHeaderParser::Reopen() {
  if (!m_openTail) return;
  if (!m_fields.empty() && m_fields.back().get() == m_openTail && !m_openTail->IsChanged()) {
    m_pending.assign(m_openTail->RawView());
    if (m_searchPos != m_fields.end() && m_searchPos->get() == m_openTail) m_searchPos = m_fields.end();
    m_fields.pop_back();
  }
  m_openTail = nullptr;
}

CKYRHeaderParser::FieldIterator CKYRHeaderParser::LastField() {
  return m_fields.empty() ? m_fields.end() : std::prev(m_fields.end());
}

// The field behind `last` (a LastField from before fields were added).
CKYRHeaderParser::FieldIterator CKYRHeaderParser::After(FieldIterator last) {
  return last == m_fields.end() ? m_fields.begin() : std::next(last);
}

void CKYRHeaderParser::Keep(std::string_view bytes, FieldIterator first) {
  if (first == m_fields.end() || bytes.empty()) return;
  auto copy = std::make_unique_for_overwrite<char[]>(bytes.size());
  std::memcpy(copy.get(), bytes.data(), bytes.size());
  for (auto it = first; it != m_fields.end(); ++it) (*it)->MoveBorrowed(bytes.data(), copy.get());
  if (m_kept) m_keptMore.push_back(std::move(copy));
  else m_kept = std::move(copy);
}

bool CKYRHeaderParser::HasTerminator() { return m_terminator.has_value(); }

Field* CKYRHeaderParser::GetFieldTerminator() { return m_terminator ? &*m_terminator : nullptr; }

// The blank line is a line break alone: its field borrows the bytes of a constant rather than keeping a copy.
void CKYRHeaderParser::MakeTerminator(std::string_view lineBreak) {
  static constexpr std::string_view kCrLf = "\r\n";
  static constexpr std::string_view kLf = "\n";
  if (lineBreak == kCrLf) {
    m_terminator.emplace(kCrLf, Field::Terminator, 0, 0);
  } else if (lineBreak == kLf) {
    m_terminator.emplace(kLf, Field::Terminator, 0, 0);
  } else {
    m_terminator.emplace();
    m_terminator->Assign(lineBreak, Field::Terminator, 0, 0);
  }
}

void CKYRHeaderParser::MarkFieldAsReserved(const char* name, uint32_t order) {
  if (!name) return;
  const ReservedMark mark[] = {{name, order}};
  MarkFieldsAsReserved(mark);
}

void CKYRHeaderParser::MarkFieldsAsReserved(std::span<const ReservedMark> marks) {
  Settle();
  if (m_reserved.empty()) m_reserved.reserve(std::max<size_t>(8, marks.size()));  // the envelope's fields
  for (const ReservedMark& mark : marks) {
    if (const int known = ReservedIndex(mark.name); known >= 0) {
      m_reserved[static_cast<size_t>(known)].second = mark.order;
    } else {
      m_reserved.emplace_back(std::string(mark.name), mark.order);
    }
  }
  // One walk over the fields; of two marks of one name the later counts, as it would marked one by one. Most
  // fields are marked by none, and a name whose length no mark has is passed over at once.
  const auto lengthBit = [](size_t length) { return uint64_t{1} << std::min<size_t>(length, 63); };
  uint64_t markLengths = 0;
  for (const ReservedMark& mark : marks) markLengths |= lengthBit(mark.name.size());
  for (auto& f : m_fields) {
    if (f->GetKind() != Field::Normal) continue;
    const std::string_view name = f->NameView();
    if ((markLengths & lengthBit(name.size())) == 0) continue;
    for (auto mark = marks.rbegin(); mark != marks.rend(); ++mark) {
      if (!headerdoc::SameNameNoCase(name, mark->name)) continue;
      f->SetOrderForHalskHeader(mark->order);
      break;
    }
  }
}

int CKYRHeaderParser::ReservedIndex(std::string_view name) const {
  for (size_t i = 0; i < m_reserved.size(); ++i) {
    if (headerdoc::SameNameNoCase(m_reserved[i].first, name)) return static_cast<int>(i);
  }
  return -1;
}

uint32_t CKYRHeaderParser::ReservedOrder(const Field& field) const {
  if (field.GetKind() != Field::Normal || m_reserved.empty()) return field.GetOrderForHalskHeader();
  const int known = ReservedIndex(field.NameView());
  return known < 0 ? field.GetOrderForHalskHeader() : m_reserved[static_cast<size_t>(known)].second;
}

BOOL CKYRHeaderParser::GetFromDetails(CRecipient& from, CBufferEx<char>& details) {
  Settle();
  for (auto& f : m_fields) {
    if (f->GetKind() != Field::EnvelopeFrom) continue;
    std::string_view line;
    CBufferEx<char> changed;
    if (!f->PeekText(line)) {
      changed = f->GetText();
      line = changed.View();
    }
    size_t i = 5;
    while (i < line.size() && IsBlank(line[i])) ++i;
    from = CRecipient();
    size_t end = ReadEnvelopeSender(line, i, from);
    details = CBufferEx<char>(line.substr(std::min(end, line.size())));
    return TRUE;
  }
  return FALSE;
}

CKYRHeaderParser::VariableList CKYRHeaderParser::GetVariable(const char* name, int kind, int create,
                                                             uint32_t order) {
  VariableList out;
  if (!name || kind < CHeaderTextManagerBase::Recipient || kind > CHeaderTextManagerBase::String) return out;
  Settle();
  auto type = static_cast<CHeaderTextManagerBase::Type>(kind);
  const std::string_view wanted(name);
  for (auto& f : m_fields)
    if (f->IsNamed(wanted)) out.push_back(f->GetValue(type));
  if (out.empty() && create) {
    auto field = std::make_unique<Field>(name);
    field->SetOrderForHalskHeader(order);
    field->SetIsModified(true);
    Field* made = field.get();
    Insert(std::move(field), false);
    out.push_back(made->GetValue(type));
  }
  return out;
}

bool CKYRHeaderParser::FindText(std::string_view name, bool last, std::string_view& text) {
  Settle();
  Field* found = nullptr;
  if (last) {  // from the end: the first found is the last
    for (auto f = m_fields.rbegin(); f != m_fields.rend() && found == nullptr; ++f)
      if ((*f)->IsNamed(name)) found = f->get();
  } else {
    for (auto f = m_fields.begin(); f != m_fields.end() && found == nullptr; ++f)
      if ((*f)->IsNamed(name)) found = f->get();
  }
  if (found == nullptr) return false;
  if (!found->PeekText(text)) {
    text = static_cast<CBufferEx<char>*>(found->GetValue(CHeaderTextManagerBase::String))->View();
  }
  return true;
}

int CKYRHeaderParser::CountFields(std::string_view name) {
  Settle();
  int count = 0;
  for (auto& f : m_fields)
    if (f->IsNamed(name)) ++count;
  return count;
}

void CKYRHeaderParser::Insert(std::unique_ptr<Field> field, bool front) {
  Settle();
  uint32_t order = ReservedOrder(*field);
  field->SetOrderForHalskHeader(order);
  auto it = m_fields.begin();
  if (order != kNoOrder) {
    while (it != m_fields.end() && (*it)->GetOrderForHalskHeader() <= order) ++it;
  } else if (front) {
    while (it != m_fields.end() && (*it)->IsReservedForHalskHeader()) ++it;
  } else {
    it = m_fields.end();
  }
  m_fields.emplace(it, std::move(field));
}

void CKYRHeaderParser::AppendField(Field* field) {
  if (field) Insert(std::unique_ptr<Field>(field), false);
}

void CKYRHeaderParser::PrependField(Field* field) {
  if (field) Insert(std::unique_ptr<Field>(field), true);
}

int CKYRHeaderParser::DeleteField(const char* name) {
  if (!name) return 0;
  Settle();
  int count = 0;
  for (auto it = m_fields.begin(); it != m_fields.end();) {
    if (!(*it)->IsNamed(name)) {
      ++it;
      continue;
    }
    if (it->get() == m_openTail) m_openTail = nullptr;
    if (it == m_searchPos) ++m_searchPos;
    it = m_fields.erase(it);
    ++count;
  }
  return count;
}

CKYRHeaderParser::FieldIterator CKYRHeaderParser::GetBeginIterator() {
  Settle();
  return m_fields.begin();
}

CKYRHeaderParser::FieldIterator CKYRHeaderParser::GetEndIterator() {
  Settle();
  return m_fields.end();
}

Field* CKYRHeaderParser::GetDefaultField(uint32_t order) {
  if (m_search) m_search->Clear();
  else m_search.emplace();
  m_searchOrder = order;
  return &*m_search;
}

int CKYRHeaderParser::GetFieldFirst(Field*& found) {
  Settle();
  m_searchPos = m_fields.begin();
  return Search(found);
}

int CKYRHeaderParser::GetFieldNext(Field*& found) {
  Settle();
  return Search(found);
}

int CKYRHeaderParser::Search(Field*& found) {
  found = nullptr;
  const std::string_view name = m_search ? m_search->GetName().View() : std::string_view();
  for (; m_searchPos != m_fields.end(); ++m_searchPos) {
    Field* f = m_searchPos->get();
    if (!f->IsNamed(name)) continue;
    if (m_searchOrder != kNoOrder && f->GetOrderForHalskHeader() != m_searchOrder) continue;
    found = f;
    ++m_searchPos;
    return 0;
  }
  return 1;
}

int CKYRHeaderParser::Write(CBufferEx<char>& out, bool withEnvelope, bool storedForm) {
  Settle();
  const int start = out.GetLength();
  auto separate = [&] {  // a last line read without its line break must not run into the next
    if (out.GetLength() > start && out.GetAt(out.GetLength() - 1) != '\n')
      out.Append(m_eol.data(), static_cast<int>(m_eol.size()));
  };
  if (storedForm) {
    // Room for the block at once: the fields are written back at about their stored size.
    int room = 64;
    for (const auto& f : m_fields) room += static_cast<int>(f->RawView().size()) + 2;
    out.Preallocate(start + room);
    for (const auto& f : m_fields) {
      if (Hidden(*f, withEnvelope)) continue;
      separate();
      f->Write(out, storedForm, m_eol);
    }
  } else {
    WriteDecodedFields(out, withEnvelope, start);
  }
  if (m_terminator && !m_noWriteTerminator) {
    separate();
    m_terminator->Write(out, storedForm, m_eol);
  }
  return out.GetLength() - start;
}

bool CKYRHeaderParser::Hidden(const Field& field, bool withEnvelope) {
  return !withEnvelope && (field.IsReservedForHalskHeader() || field.GetKind() == Field::EnvelopeFrom);
}

// Each field decoded on a line of its own. Lines of values that decode to themselves (as a rule, all) are
// written straight into room taken once for all of them; any other is appended by its field, and room taken again
// for those after it.
void CKYRHeaderParser::WriteDecodedFields(CBufferEx<char>& out, bool withEnvelope, int start) {
  const size_t eolSize = m_eol.size();
  // The room a field's line takes, with a line break in front that may be needed; for a field not written
  // straight (its line room 0) about as much as its bytes, so that its line fits in as a rule too.
  const auto roomOf = [eolSize](const Field& f, size_t lineRoom) {
    return (lineRoom != 0 ? lineRoom : f.RawView().size() + eolSize) + eolSize;
  };
  size_t room = 0;  // for the fields still to write
  for (const auto& f : m_fields)
    if (!Hidden(*f, withEnvelope)) room += roomOf(*f, f->DecodedLineRoom(m_eol));
  int length = out.GetLength();
  char* base = out.GetBufferSetLength(length + static_cast<int>(room));
  char* p = base + length;
  for (const auto& f : m_fields) {
    if (Hidden(*f, withEnvelope)) continue;
    const size_t fieldRoom = f->DecodedLineRoom(m_eol);
    room -= roomOf(*f, fieldRoom);
    if (p - base > start && p[-1] != '\n') {  // as separate() in Write
      std::memcpy(p, m_eol.data(), eolSize);
      p += eolSize;
    }
    if (fieldRoom != 0 && f->WriteDecodedLine(p, m_eol)) continue;
    out.SetLength(static_cast<int>(p - base));
    f->Write(out, false, m_eol);
    length = out.GetLength();
    base = out.GetBufferSetLength(length + static_cast<int>(room));
    p = base + length;
  }
  out.SetLength(static_cast<int>(p - base));
}

void CKYRHeaderParser::AddTerminator() {
  if (m_terminator) return;
  MakeTerminator(m_eol);
}
