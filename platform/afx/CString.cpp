// The class library's string classes; see CString.h. Built here for char and wchar_t only, so that no caller
// compiles the members.
#include "platform/afx/CString.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cwchar>

#include "platform/win/CodePage.h"
#include "platform/win/NameChars.h"
#include "platform/win/WinFormat.h"

namespace {

std::wstring Convert(std::string_view text) {
  // Both directions convert through the ANSI code page, so narrow text with no counterpart in that
  // page may not survive a round trip.
  return amwin::NarrowToWide(text, CP_ACP);
}

std::string Convert(std::wstring_view text) {
  return amwin::WideToNarrow(text, CP_ACP);
}

template <typename Ch>
std::basic_string_view<Ch> ViewOf(const Ch* text, int length = -1) {
  // A null pointer and a zero length both give an empty view. A negative length means the text is
  // measured up to its terminator.
  if (text == nullptr || length == 0) return std::basic_string_view<Ch>();
  if (length < 0) return std::basic_string_view<Ch>(text);
  return std::basic_string_view<Ch>(text, static_cast<size_t>(length));
}

// Case is mapped by Unicode's tables for wide text, independent of the locale. Narrow text may be UTF-8 as
// well as the ANSI code page, so only ASCII letters are mapped there: anything more could corrupt UTF-8.
wchar_t ToLower(wchar_t c) { return namechars::ToLower(c); }

wchar_t ToUpper(wchar_t c) { return namechars::ToUpper(c); }

char ToLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char ToUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Code unit values for ordering: narrow text compares as unsigned bytes, as strcmp does.
uint32_t Code(char c) {
  return static_cast<unsigned char>(c);
}

uint32_t Code(wchar_t c) {
  return static_cast<uint32_t>(c);
}

bool IsSpace(char c) {
  // The value is cast to unsigned char first because std::isspace takes only unsigned char values
  // or EOF. The result follows the current C locale.
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Judged by Unicode, not by LC_CTYPE: in the "C" locale no character above ASCII would be trimmed.
bool IsSpace(wchar_t c) {
  return namechars::IsBlank(c);
}

int Sign(int value) {
  // Maps any comparison result onto -1, 0 or 1, so callers see the same values whatever
  // strcmp-like routine produced them.
  return (value > 0) - (value < 0);
}

int Coll(const char* a, const char* b) {
  // Ordering follows the LC_COLLATE category of the current C locale, not code unit values.
  return std::strcoll(a, b);
}

int Coll(const wchar_t* a, const wchar_t* b) {
  return std::wcscoll(a, b);
}

template <typename Ch>
std::basic_string<Ch> Lowered(std::basic_string_view<Ch> text) {
  std::basic_string<Ch> out(text);
  for (Ch& c : out) c = ToLower(c);
  return out;
}

template <typename Ch>
bool IsSpaceIn(Ch c, const Ch* /*unused*/) {
  return IsSpace(c);
}

template <typename Ch>
bool IsIn(Ch c, const Ch* set) {
  // The set is read up to its terminator, so a null set or a set holding only character 0 matches
  // nothing.
  return ViewOf(set).find(c) != std::basic_string_view<Ch>::npos;
}

}  // namespace

template <typename Ch>
CStringT<Ch>::CStringT(PCXSTR text) : m_str(ViewOf(text)) {}

template <typename Ch>
CStringT<Ch>::CStringT(PCYSTR text) : m_str(Convert(ViewOf(text))) {}

// A negative length is clamped to 0, which gives an empty string even when text is null.
template <typename Ch>
CStringT<Ch>::CStringT(PCXSTR text, int length) : m_str(ViewOf(text, std::max(length, 0))) {}

template <typename Ch>
CStringT<Ch>::CStringT(PCYSTR text, int length) : m_str(Convert(ViewOf(text, std::max(length, 0)))) {}

// The other string's whole contents, including any embedded zeros, are converted to this character
// width.
template <typename Ch>
CStringT<Ch>::CStringT(const CStringT<YCHAR>& text) : m_str(Convert(std::basic_string_view<YCHAR>(text.GetStdString()))) {}

template <typename Ch>
CStringT<Ch>::CStringT(XCHAR ch, int repeat) : m_str(static_cast<size_t>(std::max(repeat, 0)), ch) {}

template <typename Ch>
CStringT<Ch>::CStringT(YCHAR ch, int repeat) {
  // The single character is converted once and appended repeat times. A repeat of zero or less
  // leaves the string empty.
  const std::basic_string<Ch> one = Convert(std::basic_string_view<YCHAR>(&ch, 1));
  for (int i = 0; i < repeat; ++i) m_str += one;
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::operator=(PCXSTR text) {
  m_str.assign(ViewOf(text));
  return *this;
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::operator=(PCYSTR text) {
  m_str = Convert(ViewOf(text));
  return *this;
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::operator=(const CStringT<YCHAR>& text) {
  m_str = Convert(std::basic_string_view<YCHAR>(text.GetStdString()));
  return *this;
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::operator=(XCHAR ch) {
  m_str.assign(1, ch);
  return *this;
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::operator=(YCHAR ch) {
  *this = CStringT(ch);
  return *this;
}

template <typename Ch>
Ch CStringT<Ch>::GetAt(int index) const noexcept {
  // An index out of range gives character 0 instead of failing.
  return (index >= 0 && index < GetLength()) ? m_str[static_cast<size_t>(index)] : XCHAR(0);
}

template <typename Ch>
void CStringT<Ch>::SetAt(int index, XCHAR ch) noexcept {
  // An index out of range is ignored and the string is unchanged.
  if (index >= 0 && index < GetLength()) m_str[static_cast<size_t>(index)] = ch;
}

template <typename Ch>
Ch* CStringT<Ch>::GetBuffer() {
  // The pointer refers to the string's own storage, so it stays usable only until the string is
  // next changed.
  return m_str.data();
}

template <typename Ch>
Ch* CStringT<Ch>::GetBuffer(int minLength) {
  // The buffer only ever grows, and new positions are filled with zeros. For example,
  // GetBuffer(10) on "abc" makes the length 10; a later ReleaseBuffer(-1) cuts it back at the
  // first zero, to 3.
  if (minLength > GetLength()) m_str.resize(static_cast<size_t>(minLength));
  return m_str.data();
}

template <typename Ch>
Ch* CStringT<Ch>::GetBufferSetLength(int length) {
  m_str.resize(static_cast<size_t>(std::max(length, 0)));
  return m_str.data();
}

template <typename Ch>
void CStringT<Ch>::ReleaseBuffer(int newLength) {
  if (newLength < 0) {
    // A negative length cuts at the first zero. When no zero is present, the length stays as it
    // was.
    const size_t end = m_str.find(XCHAR(0));
    if (end != std::basic_string<Ch>::npos) m_str.resize(end);
  } else if (newLength < GetLength()) {
    m_str.resize(static_cast<size_t>(newLength));
  }
}

template <typename Ch>
void CStringT<Ch>::ReleaseBufferSetLength(int newLength) {
  // A negative length becomes 0 and empties the string, unlike ReleaseBuffer, which reads a
  // negative length as "up to the first zero".
  ReleaseBuffer(std::max(newLength, 0));
}

template <typename Ch>
void CStringT<Ch>::Preallocate(int length) {
  // Only capacity is reserved; the length and contents are unchanged.
  if (length > 0) m_str.reserve(static_cast<size_t>(length));
}

template <typename Ch>
void CStringT<Ch>::Truncate(int newLength) {
  // A negative length empties the string. A length at or above the current length changes nothing.
  if (newLength < GetLength()) m_str.resize(static_cast<size_t>(std::max(newLength, 0)));
}

template <typename Ch>
void CStringT<Ch>::SetString(PCXSTR text) {
  m_str.assign(ViewOf(text));
}

template <typename Ch>
void CStringT<Ch>::SetString(PCXSTR text, int length) {
  m_str.assign(ViewOf(text, std::max(length, 0)));
}

template <typename Ch>
void CStringT<Ch>::Append(PCXSTR text) {
  m_str.append(ViewOf(text));
}

template <typename Ch>
void CStringT<Ch>::Append(PCXSTR text, int length) {
  m_str.append(ViewOf(text, std::max(length, 0)));
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::operator+=(const CStringT& text) {
  m_str += text.m_str;
  return *this;
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::operator+=(PCXSTR text) {
  m_str.append(ViewOf(text));
  return *this;
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::operator+=(PCYSTR text) {
  m_str += Convert(ViewOf(text));
  return *this;
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::operator+=(XCHAR ch) {
  m_str += ch;
  return *this;
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::operator+=(YCHAR ch) {
  m_str += Convert(std::basic_string_view<YCHAR>(&ch, 1));
  return *this;
}

template <typename Ch>
int CStringT<Ch>::Compare(PCXSTR text) const {
  // The comparison is by code unit values, not by locale. Sign reduces it to -1, 0 or 1.
  return Sign(std::basic_string_view<Ch>(m_str).compare(ViewOf(text)));
}

template <typename Ch>
int CStringT<Ch>::CompareNoCase(PCXSTR text) const {
  const std::basic_string_view<Ch> other = ViewOf(text);
  // The common prefix is compared character by character after lowering. If it matches, the
  // shorter string orders first, so "ab" against "ABC" gives -1.
  const size_t common = std::min(m_str.size(), other.size());
  for (size_t i = 0; i < common; ++i) {
    const uint32_t a = Code(ToLower(m_str[i]));
    const uint32_t b = Code(ToLower(other[i]));
    if (a != b) return a < b ? -1 : 1;
  }
  return m_str.size() == other.size() ? 0 : (m_str.size() < other.size() ? -1 : 1);
}

template <typename Ch>
int CStringT<Ch>::Collate(PCXSTR text) const {
  // The copy gives the collation routine a terminated string, and a null text is treated as empty.
  const std::basic_string<Ch> other(ViewOf(text));
  return Sign(Coll(m_str.c_str(), other.c_str()));
}

template <typename Ch>
int CStringT<Ch>::CollateNoCase(PCXSTR text) const {
  // Both sides are lowered before collating, so for narrow text only ASCII letters are folded.
  const std::basic_string<Ch> other = Lowered(ViewOf(text));
  return Sign(Coll(Lowered(std::basic_string_view<Ch>(m_str)).c_str(), other.c_str()));
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::MakeLower() {
  for (Ch& c : m_str) c = ToLower(c);
  return *this;
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::MakeUpper() {
  for (Ch& c : m_str) c = ToUpper(c);
  return *this;
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::MakeReverse() {
  std::reverse(m_str.begin(), m_str.end());
  return *this;
}

template <typename Ch>
CStringT<Ch> CStringT<Ch>::Mid(int first) const {
  return Mid(first, GetLength());
}

template <typename Ch>
CStringT<Ch> CStringT<Ch>::Mid(int first, int count) const {
  const int length = GetLength();
  // Both bounds are clamped into the string. For "hello", Mid(-2, 3) gives start 0 and n 3, so
  // "hel", and Mid(10) gives "".
  const int start = std::clamp(first, 0, length);
  const int n = std::clamp(count, 0, length - start);
  return CStringT(m_str.substr(static_cast<size_t>(start), static_cast<size_t>(n)));
}

template <typename Ch>
CStringT<Ch> CStringT<Ch>::Left(int count) const {
  return Mid(0, count);
}

template <typename Ch>
CStringT<Ch> CStringT<Ch>::Right(int count) const {
  // A count above the length returns the whole string, and a negative count returns "".
  const int n = std::clamp(count, 0, GetLength());
  return Mid(GetLength() - n, n);
}

template <typename Ch>
CStringT<Ch> CStringT<Ch>::SpanIncluding(PCXSTR charSet) const {
  // If every character is in the set, npos makes substr return the whole string. With an empty set
  // the first character already fails, so the result is "".
  const size_t n = m_str.find_first_not_of(ViewOf(charSet));
  return CStringT(m_str.substr(0, n));
}

template <typename Ch>
CStringT<Ch> CStringT<Ch>::SpanExcluding(PCXSTR charSet) const {
  // With an empty set, find_first_of gives npos and the whole string is returned.
  const size_t n = m_str.find_first_of(ViewOf(charSet));
  return CStringT(m_str.substr(0, n));
}

template <typename Ch>
CStringT<Ch> CStringT<Ch>::Tokenize(PCXSTR delimiters, int& position) const {
  const std::basic_string_view<Ch> delims = ViewOf(delimiters);
  // A position of -1 tells the caller's loop that no tokens remain. It is also the answer to any
  // position outside the string.
  if (position < 0 || position >= GetLength()) {
    position = -1;
    return CStringT();
  }
  if (delims.empty()) {
    // The rest is one token; moving to the end makes the next call finish instead of repeating it.
    CStringT rest = Mid(position);
    position = GetLength();
    return rest;
  }
  // Leading delimiters are skipped, so empty tokens never come back. For "a,,b" with ",", the
  // calls give "a" (position 2), then "b" (position 5), then "" with position -1.
  const size_t begin = m_str.find_first_not_of(delims, static_cast<size_t>(position));
  if (begin == std::basic_string<Ch>::npos) {
    position = -1;
    return CStringT();
  }
  size_t end = m_str.find_first_of(delims, begin);
  if (end == std::basic_string<Ch>::npos) end = m_str.size();
  // The position moves one past the delimiter found, or one past the end when there was none; the
  // next call then reports the end.
  position = static_cast<int>(end) + 1;
  return CStringT(m_str.substr(begin, end - begin));
}

template <typename Ch>
int CStringT<Ch>::Find(XCHAR ch, int start) const noexcept {
  // A negative start is treated as 0. A start at or past the end finds nothing and gives -1.
  const size_t at = m_str.find(ch, static_cast<size_t>(std::max(start, 0)));
  return at == std::basic_string<Ch>::npos ? -1 : static_cast<int>(at);
}

template <typename Ch>
int CStringT<Ch>::Find(PCXSTR text, int start) const noexcept {
  // A start equal to the length is allowed, so an empty text is found at the end: Find("", 3) on
  // "abc" gives 3.
  if (text == nullptr || start > GetLength()) return -1;
  const size_t at = m_str.find(ViewOf(text), static_cast<size_t>(std::max(start, 0)));
  return at == std::basic_string<Ch>::npos ? -1 : static_cast<int>(at);
}

template <typename Ch>
int CStringT<Ch>::ReverseFind(XCHAR ch) const noexcept {
  const size_t at = m_str.rfind(ch);
  return at == std::basic_string<Ch>::npos ? -1 : static_cast<int>(at);
}

template <typename Ch>
int CStringT<Ch>::FindOneOf(PCXSTR charSet) const noexcept {
  const size_t at = m_str.find_first_of(ViewOf(charSet));
  return at == std::basic_string<Ch>::npos ? -1 : static_cast<int>(at);
}

template <typename Ch>
int CStringT<Ch>::Replace(XCHAR oldChar, XCHAR newChar) {
  int count = 0;
  for (Ch& c : m_str) {
    if (c == oldChar) {
      c = newChar;
      ++count;
    }
  }
  return count;
}

template <typename Ch>
int CStringT<Ch>::Replace(PCXSTR oldText, PCXSTR newText) {
  const std::basic_string_view<Ch> from = ViewOf(oldText);
  // An empty search text would match at every position, so it replaces nothing and returns 0.
  if (from.empty()) return 0;
  const std::basic_string_view<Ch> to = ViewOf(newText);  // may point into m_str: untouched until the swap
  std::basic_string<Ch> out;
  int count = 0;
  size_t done = 0;
  // The search resumes after each match, so matches never overlap. Replacing "aa" with "b" in
  // "aaa" gives "ba" and a count of 1.
  for (size_t at = m_str.find(from); at != std::basic_string<Ch>::npos; at = m_str.find(from, done)) {
    out.append(m_str, done, at - done);
    out += to;
    done = at + from.size();
    ++count;
  }
  // With no match, the string is left exactly as it was.
  if (count == 0) return 0;
  out.append(m_str, done);
  m_str.swap(out);
  return count;
}

template <typename Ch>
int CStringT<Ch>::Remove(XCHAR ch) {
  const size_t before = m_str.size();
  // All occurrences are moved to the end and cut off in one pass. The count is the difference in
  // length.
  m_str.erase(std::remove(m_str.begin(), m_str.end(), ch), m_str.end());
  return static_cast<int>(before - m_str.size());
}

template <typename Ch>
int CStringT<Ch>::Insert(int index, XCHAR ch) {
  // The index is clamped into 0..length, so an insert out of range lands at the front or the end.
  // The new length is returned.
  m_str.insert(static_cast<size_t>(std::clamp(index, 0, GetLength())), 1, ch);
  return GetLength();
}

template <typename Ch>
int CStringT<Ch>::Insert(int index, PCXSTR text) {
  // The text is copied first, so the inserted piece stays intact even when text points into this
  // string.
  const std::basic_string<Ch> piece(ViewOf(text));
  m_str.insert(static_cast<size_t>(std::clamp(index, 0, GetLength())), piece);
  return GetLength();
}

template <typename Ch>
int CStringT<Ch>::Delete(int index, int count) {
  const int start = std::clamp(index, 0, GetLength());
  const int n = std::clamp(count, 0, GetLength() - start);
  m_str.erase(static_cast<size_t>(start), static_cast<size_t>(n));
  return GetLength();
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::TrimLeftWhere(bool (*strip)(XCHAR, PCXSTR), PCXSTR set) {
  size_t n = 0;
  while (n < m_str.size() && strip(m_str[n], set)) ++n;
  m_str.erase(0, n);
  return *this;
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::TrimRightWhere(bool (*strip)(XCHAR, PCXSTR), PCXSTR set) {
  size_t n = m_str.size();
  while (n > 0 && strip(m_str[n - 1], set)) --n;
  m_str.resize(n);
  return *this;
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::TrimLeft() {
  return TrimLeftWhere(IsSpaceIn<Ch>, nullptr);
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::TrimLeft(XCHAR ch) {
  // The one-character set is given a terminator. TrimLeft(0) therefore has an empty set and trims
  // nothing.
  const Ch set[2] = {ch, 0};
  return TrimLeftWhere(IsIn<Ch>, set);
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::TrimLeft(PCXSTR charSet) {
  return TrimLeftWhere(IsIn<Ch>, charSet);
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::TrimRight() {
  return TrimRightWhere(IsSpaceIn<Ch>, nullptr);
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::TrimRight(XCHAR ch) {
  const Ch set[2] = {ch, 0};
  return TrimRightWhere(IsIn<Ch>, set);
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::TrimRight(PCXSTR charSet) {
  return TrimRightWhere(IsIn<Ch>, charSet);
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::Trim() {
  // The right side is trimmed first, so the left trim erases a shorter string. The result is the
  // same either way.
  return TrimRight().TrimLeft();
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::Trim(XCHAR ch) {
  return TrimRight(ch).TrimLeft(ch);
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::Trim(PCXSTR charSet) {
  return TrimRight(charSet).TrimLeft(charSet);
}

template <typename Ch>
void CStringT<Ch>::FormatV(PCXSTR format, va_list args) {
  // The formatted text replaces the whole previous contents.
  m_str = amwin::FormatV(format, args);
}

template <typename Ch>
void CStringT<Ch>::AppendFormatV(PCXSTR format, va_list args) {
  // The formatted text is added after the existing contents.
  m_str += amwin::FormatV(format, args);
}

template <typename Ch>
void CStringT<Ch>::FormatMessageV(PCXSTR format, va_list* args) {
  if (args == nullptr) {
    FormatMessageArgs(0, format);  // no arguments: every insert stays as written
    return;
  }
  m_str = amwin::FormatMessageV(format, *args);
}

template <typename Ch>
void CStringT<Ch>::FormatArgs(PCXSTR format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

template <typename Ch>
void CStringT<Ch>::AppendFormatArgs(PCXSTR format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatV(format, args);
  va_end(args);
}

template <typename Ch>
void CStringT<Ch>::FormatMessageArgs(int count, PCXSTR format, ...) {
  va_list args;
  va_start(args, format);
  // The argument count is passed on with the list to the message formatter.
  m_str = amwin::FormatMessageV(format, args, count);
  va_end(args);
}

// Explicit instantiation gives both character widths their full set of members in this one
// translation unit.
template class CStringT<char>;
template class CStringT<wchar_t>;
