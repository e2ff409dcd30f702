// Typed operations of the growable buffer, instantiated for 8-bit and wide elements.
#include "family/bytebuf/BufferEx.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/win/WinFormat.h"

namespace {

bool IsAsciiSpace(uint32_t c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Going through unsigned char makes a byte such as 0xE9 compare as 233 rather than as a negative
// number.
uint32_t Value(char c) { return static_cast<unsigned char>(c); }
uint32_t Value(wchar_t c) { return static_cast<uint32_t>(c); }

// Only real code points go to ICU; the lossless stand-ins for undecodable bytes stay as they are.
bool IsCodePoint(wchar_t c) { return static_cast<uint32_t>(c) <= 0x10FFFF; }

// 8-bit case mapping is ASCII only; bytes of 0x80 and above pass through unchanged.
char ToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
char ToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }
wchar_t ToLower(wchar_t c) { return IsCodePoint(c) ? static_cast<wchar_t>(u_tolower(static_cast<UChar32>(c))) : c; }
wchar_t ToUpper(wchar_t c) { return IsCodePoint(c) ? static_cast<wchar_t>(u_toupper(static_cast<UChar32>(c))) : c; }

// For 8-bit text, case-insensitive comparison is ASCII lowercasing; wide text uses ICU's default
// full case folding on each element.
uint32_t Folded(char c) { return Value(ToLower(c)); }
uint32_t Folded(wchar_t c) {
  return IsCodePoint(c) ? static_cast<uint32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT)) : Value(c);
}

bool IsSpace(char c) { return IsAsciiSpace(Value(c)); }
// Wide whitespace is the ASCII set plus any code point ICU calls white space; 8-bit whitespace is
// the ASCII set only.
bool IsSpace(wchar_t c) { return IsAsciiSpace(Value(c)) || (IsCodePoint(c) && u_isUWhiteSpace(static_cast<UChar32>(c))); }

template <class T>
int TextLength(const T* text) {
  // A null pointer counts as empty text; a length that does not fit an int throws instead of
  // wrapping.
  if (text == nullptr) return 0;
  const size_t length = std::char_traits<T>::length(text);
  if (length > static_cast<size_t>(INT32_MAX)) throw std::length_error("CBufferEx: text too long");
  return static_cast<int>(length);
}

template <class T>
bool InSet(const T* set, T ch) {
  // A NUL element never matches, so a zero stored in the content is never treated as a delimiter
  // or trim character.
  if (set == nullptr || ch == T(0)) return false;
  for (const T* p = set; *p != T(0); ++p) {
    if (*p == ch) return true;
  }
  return false;
}

template <class T>
int CompareRange(const T* a, int aLength, const T* b, int bLength, bool noCase) {
  // Compares element values up to the shorter length, then the shorter side sorts first; "ab"
  // against "abc" gives -1.
  const int common = std::min(aLength, bLength);
  for (int i = 0; i < common; ++i) {
    const uint32_t x = noCase ? Folded(a[i]) : Value(a[i]);
    const uint32_t y = noCase ? Folded(b[i]) : Value(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (aLength == bLength) return 0;
  return aLength < bLength ? -1 : 1;
}

// Out-of-range positions are pulled into [0, length] rather than rejected; -3 becomes 0 and 10 on
// a 5-element buffer becomes 5.
int ClampIndex(int index, int length) { return std::clamp(index, 0, length); }

}  // namespace

template <class T>
CBufferExT<T>::CBufferExT(const T* text) : CBufferExBase(sizeof(T)) {
  Assign(text, TextLength(text));
}

template <class T>
CBufferExT<T>::CBufferExT(const T* data, int length) : CBufferExBase(sizeof(T)) {
  Assign(data, length);
}

template <class T>
CBufferExT<T>::CBufferExT(std::basic_string_view<T> data) : CBufferExBase(sizeof(T)) {
  if (data.size() > static_cast<size_t>(MaxLength())) throw std::length_error("CBufferEx: content too long");
  Assign(data.data(), static_cast<int>(data.size()));
}

template <class T>
CBufferExT<T>::CBufferExT(T ch, int repeat) : CBufferExBase(sizeof(T)) {
  // A zero or negative count leaves the buffer empty and unallocated.
  if (repeat <= 0) return;
  Reserve(repeat);
  std::fill_n(Data(), repeat, ch);
  SetRawLength(repeat);
}

template <class T>
CBufferExT<T>::CBufferExT(const CBufferExT& other) = default;

template <class T>
CBufferExT<T>& CBufferExT<T>::operator=(const CBufferExT& other) = default;

template <class T>
CBufferExT<T>& CBufferExT<T>::operator=(const T* text) {
  Assign(text, TextLength(text));
  return *this;
}

template <class T>
CBufferExT<T>& CBufferExT<T>::operator=(std::basic_string_view<T> data) {
  if (data.size() > static_cast<size_t>(MaxLength())) throw std::length_error("CBufferEx: content too long");
  Assign(data.data(), static_cast<int>(data.size()));
  return *this;
}

template <class T>
void CBufferExT<T>::Append(const T* text) {
  Append(text, TextLength(text));
}

template <class T>
void CBufferExT<T>::Append(const T* data, int length) {
  if (data == nullptr || length <= 0) return;
  // Written as a subtraction so the check itself cannot overflow int.
  if (length > MaxLength() - GetLength()) throw std::length_error("CBufferEx: content too long");
  Add(data, length * static_cast<int>(sizeof(T)));
}

template <class T>
void CBufferExT<T>::Append(const CBufferExT& other) {
  Add(other.GetRawData(), other.GetByteLength());
}

template <class T>
void CBufferExT<T>::AppendChar(T ch) {
  Add(&ch, sizeof(T));
}

template <class T>
CBufferExT<T>& CBufferExT<T>::operator+=(const T* text) {
  Append(text);
  return *this;
}

template <class T>
CBufferExT<T>& CBufferExT<T>::operator+=(const CBufferExT& other) {
  Append(other);
  return *this;
}

template <class T>
CBufferExT<T>& CBufferExT<T>::operator+=(T ch) {
  AppendChar(ch);
  return *this;
}

template <class T>
void CBufferExT<T>::Format(const T* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

template <class T>
void CBufferExT<T>::FormatV(const T* format, va_list args) {
  // A null format empties the buffer rather than leaving the old content.
  if (format == nullptr) {
    Empty();
    return;
  }
  *this = std::basic_string_view<T>(amwin::FormatV(format, args));
}

template <class T>
void CBufferExT<T>::AppendFormat(const T* format, ...) {
  // Unlike Format, a null format here leaves the content as it is.
  if (format == nullptr) return;
  va_list args;
  va_start(args, format);
  const std::basic_string<T> text = amwin::FormatV(format, args);
  va_end(args);
  if (text.size() > static_cast<size_t>(MaxLength())) throw std::length_error("CBufferEx: content too long");
  Append(text.data(), static_cast<int>(text.size()));
}

template <class T>
T* CBufferExT<T>::GetBuffer(int minLength) {
  // Never asks for less room than the current length, so a small request does not cut the content.
  Reserve(std::max(minLength, GetLength()));
  return Data();
}

template <class T>
T* CBufferExT<T>::GetBufferSetLength(int length) {
  length = std::max(length, 0);
  // Every caller writes the room it asks for next (a read, a decoder's output): zeroing it first is a wasted pass.
  ReserveToWrite(length);
  SetRawLength(length);
  return Data();
}

template <class T>
void CBufferExT<T>::ReleaseBuffer(int newLength) {
  // Without storage there is nothing to measure, so the length stays as it is.
  if (RawData() == nullptr) return;
  const int room = GetAllocLength();
  // A negative length means the caller wrote a terminated string: the length becomes the first
  // zero within the allocated room, or the whole room if none is found.
  if (newLength < 0) {
    const T* data = Data();
    newLength = static_cast<int>(std::find(data, data + room, T(0)) - data);
  }
  // A length beyond the allocated room is clamped to it.
  SetRawLength(std::min(newLength, room));
}

template <class T>
void CBufferExT<T>::SetLength(int length) {
  length = std::max(length, 0);
  const int old = GetLength();
  if (length > old) {
    Reserve(length);
    // Unlike GetBufferSetLength, growth here zero-fills the new elements.
    std::fill(Data() + old, Data() + length, T(0));
  }
  SetRawLength(length);
}

template <class T>
void CBufferExT<T>::Truncate(int length) {
  // Only shrinks; a negative length or one at or beyond the current length changes nothing.
  if (length >= 0 && length < GetLength()) SetRawLength(length);
}

template <class T>
int CBufferExT<T>::Find(T ch, int start) const {
  // The single element is searched as a one-element pattern, with its address taken from the
  // by-value parameter.
  return FindRaw(&ch, 1, start);
}

template <class T>
int CBufferExT<T>::Find(const T* text, int start) const {
  return FindRaw(text, TextLength(text), start);
}

template <class T>
int CBufferExT<T>::Find(const CBufferExT& pattern, int start) const {
  return FindRaw(pattern.GetData(), pattern.GetLength(), start);
}

template <class T>
int CBufferExT<T>::FindRaw(const T* pattern, int patternLength, int start) const {
  // A negative start searches from the beginning; a start at or past the end, a null pattern or an
  // empty pattern gives -1.
  start = std::max(start, 0);
  if (pattern == nullptr || patternLength <= 0 || start >= GetLength()) return -1;
  const size_t at = View().find(std::basic_string_view<T>(pattern, patternLength), static_cast<size_t>(start));
  return at == std::basic_string_view<T>::npos ? -1 : static_cast<int>(at);
}

template <class T>
int CBufferExT<T>::ReverseFind(T ch) const {
  const size_t at = View().rfind(ch);
  return at == std::basic_string_view<T>::npos ? -1 : static_cast<int>(at);
}

template <class T>
int CBufferExT<T>::FindOneOf(const T* set) const {
  const T* data = GetData();
  for (int i = 0; i < GetLength(); ++i) {
    if (InSet(set, data[i])) return i;
  }
  return -1;
}

template <class T>
CBufferExT<T> CBufferExT<T>::Mid(int first) const {
  return Mid(first, -1);
}

template <class T>
CBufferExT<T> CBufferExT<T>::Mid(int first, int count) const {
  // Mid(-3, 2) on "hello" starts at 0 and gives "he"; Mid(10) gives an empty buffer, and a
  // negative count means the rest.
  first = ClampIndex(first, GetLength());
  const int rest = GetLength() - first;
  if (count < 0 || count > rest) count = rest;
  return CBufferExT(GetData() + first, count);
}

template <class T>
CBufferExT<T> CBufferExT<T>::Left(int count) const {
  return Mid(0, count);
}

template <class T>
CBufferExT<T> CBufferExT<T>::Right(int count) const {
  // A negative or oversized count returns the whole content.
  if (count < 0 || count > GetLength()) count = GetLength();
  return CBufferExT(GetData() + GetLength() - count, count);
}

template <class T>
CBufferExT<T> CBufferExT<T>::SpanIncluding(const T* set) const {
  int i = 0;
  while (i < GetLength() && InSet(set, GetData()[i])) ++i;
  return Left(i);
}

template <class T>
CBufferExT<T> CBufferExT<T>::SpanExcluding(const T* set) const {
  int i = 0;
  while (i < GetLength() && !InSet(set, GetData()[i])) ++i;
  return Left(i);
}

template <class T>
CBufferExT<T> CBufferExT<T>::Tokenize(const T* delimiters, int& start) const {
  // A start of -1 left by the previous call ends the loop here with an empty token.
  if (start < 0 || start >= GetLength()) {
    start = -1;
    return CBufferExT();
  }
  const T* data = GetData();
  int first = start;
  while (first < GetLength() && InSet(delimiters, data[first])) ++first;
  if (first >= GetLength()) {
    start = -1;
    return CBufferExT();
  }
  int end = first;
  while (end < GetLength() && !InSet(delimiters, data[end])) ++end;
  // Skips the one delimiter that ended the token; after the last token this can pass the end,
  // which the next call reports as -1.
  start = end + 1;
  return CBufferExT(data + first, end - first);
}

template <class T>
CBufferExT<T>& CBufferExT<T>::MakeLower() {
  // The length read once: a store through the bytes could change it as far as the compiler knows.
  T* const data = Data();
  const int length = GetLength();
  for (int i = 0; i < length; ++i) data[i] = ToLower(data[i]);
  return *this;
}

template <class T>
CBufferExT<T>& CBufferExT<T>::MakeUpper() {
  // The length read once: a store through the bytes could change it as far as the compiler knows.
  T* const data = Data();
  const int length = GetLength();
  for (int i = 0; i < length; ++i) data[i] = ToUpper(data[i]);
  return *this;
}

template <class T>
CBufferExT<T>& CBufferExT<T>::MakeReverse() {
  if (GetLength() > 1) std::reverse(Data(), Data() + GetLength());
  return *this;
}

template <class T>
int CBufferExT<T>::Replace(T oldChar, T newChar) {
  int count = 0;
  T* data = Data();
  for (int i = 0; i < GetLength(); ++i) {
    if (data[i] == oldChar) {
      data[i] = newChar;
      ++count;
    }
  }
  return count;
}

template <class T>
int CBufferExT<T>::Replace(const CBufferExT& oldText, const CBufferExT& newText) {
  return ReplaceRaw(oldText.GetData(), oldText.GetLength(), newText.GetData(), newText.GetLength());
}

template <class T>
int CBufferExT<T>::ReplaceRaw(const T* oldData, int oldLength, const T* newData, int newLength) {
  // An empty search text would match everywhere, so it replaces nothing.
  if (oldLength <= 0) return 0;
  const std::basic_string_view<T> content = View();
  const std::basic_string_view<T> from(oldData, oldLength);
  const std::basic_string_view<T> to(newData, newLength);
  std::basic_string<T> result;
  int count = 0;
  size_t done = 0;
  // Matches are taken left to right without overlap: "aaaa" with "aa" to "b" gives "bb" and a
  // count of 2.
  for (size_t at = content.find(from); at != content.npos; at = content.find(from, done)) {
    result.append(content.substr(done, at - done)).append(to);
    done = at + from.size();
    ++count;
  }
  // With no match the content is left untouched rather than rebuilt.
  if (count == 0) return 0;
  result.append(content.substr(done));
  *this = std::basic_string_view<T>(result);
  return count;
}

template <class T>
int CBufferExT<T>::Remove(T ch) {
  T* data = Data();
  const int old = GetLength();
  if (old == 0) return 0;
  // std::remove compacts the kept elements to the front in their order; the difference in length
  // is the number removed.
  const int kept = static_cast<int>(std::remove(data, data + old, ch) - data);
  SetRawLength(kept);
  return old - kept;
}

template <class T>
int CBufferExT<T>::Insert(int index, T ch) {
  ReplaceRange(ClampIndex(index, GetLength()), 0, &ch, 1);
  return GetLength();
}

template <class T>
int CBufferExT<T>::Insert(int index, const T* text) {
  ReplaceRange(ClampIndex(index, GetLength()), 0, text, TextLength(text));
  return GetLength();
}

template <class T>
int CBufferExT<T>::Insert(int index, const CBufferExT& other) {
  ReplaceRange(ClampIndex(index, GetLength()), 0, other.GetData(), other.GetLength());
  return GetLength();
}

template <class T>
int CBufferExT<T>::Delete(int index, int count) {
  index = ClampIndex(index, GetLength());
  // The count is clamped to what lies after the index; Delete(2, 10) on "abcde" leaves "ab".
  count = std::clamp(count, 0, GetLength() - index);
  if (count > 0) ReplaceRange(index, count, nullptr, 0);
  return GetLength();
}

template <class T>
void CBufferExT<T>::ReplaceRange(int index, int count, const T* data, int length) {
  if (data == nullptr || length < 0) length = 0;
  // Source text inside our own content is copied out first, since the reservation and the shift
  // below could move or overwrite it.
  if (length > 0 && Aliases(data)) {
    const std::basic_string<T> copy(data, static_cast<size_t>(length));
    ReplaceRange(index, count, copy.data(), length);
    return;
  }
  const int oldLength = GetLength();
  // Checks the growth before any change, written so the check cannot overflow.
  if (length - count > MaxLength() - oldLength) throw std::length_error("CBufferEx: content too long");
  const int newLength = oldLength - count + length;
  // An empty, unallocated buffer that stays empty gets no storage.
  if (newLength == 0 && RawData() == nullptr) return;
  Reserve(newLength);
  T* d = Data();
  // Shifts the tail to its new place; inserting "xy" at 1 in "abc" moves "bc" from index 1 to
  // index 3, then the copy below gives "axybc".
  std::memmove(d + index + length, d + index + count, sizeof(T) * static_cast<size_t>(oldLength - index - count));
  if (length > 0) std::memcpy(d + index, data, sizeof(T) * static_cast<size_t>(length));
  SetRawLength(newLength);
}

template <class T>
CBufferExT<T>& CBufferExT<T>::Trim() {
  // The right side is cut first, so the deletion at the front moves fewer elements.
  return TrimRight().TrimLeft();
}

template <class T>
CBufferExT<T>& CBufferExT<T>::Trim(T ch) {
  return TrimRight(ch).TrimLeft(ch);
}

template <class T>
CBufferExT<T>& CBufferExT<T>::Trim(const T* set) {
  return TrimRight(set).TrimLeft(set);
}

template <class T>
CBufferExT<T>& CBufferExT<T>::TrimLeft() {
  int i = 0;
  while (i < GetLength() && IsSpace(GetData()[i])) ++i;
  Delete(0, i);
  return *this;
}

template <class T>
CBufferExT<T>& CBufferExT<T>::TrimLeft(T ch) {
  int i = 0;
  while (i < GetLength() && GetData()[i] == ch) ++i;
  Delete(0, i);
  return *this;
}

template <class T>
CBufferExT<T>& CBufferExT<T>::TrimLeft(const T* set) {
  int i = 0;
  while (i < GetLength() && InSet(set, GetData()[i])) ++i;
  Delete(0, i);
  return *this;
}

template <class T>
CBufferExT<T>& CBufferExT<T>::TrimRight() {
  int n = GetLength();
  while (n > 0 && IsSpace(GetData()[n - 1])) --n;
  Truncate(n);
  return *this;
}

template <class T>
CBufferExT<T>& CBufferExT<T>::TrimRight(T ch) {
  int n = GetLength();
  while (n > 0 && GetData()[n - 1] == ch) --n;
  Truncate(n);
  return *this;
}

template <class T>
CBufferExT<T>& CBufferExT<T>::TrimRight(const T* set) {
  int n = GetLength();
  while (n > 0 && InSet(set, GetData()[n - 1])) --n;
  Truncate(n);
  return *this;
}

template <class T>
void CBufferExT<T>::Swap(CBufferExT& other) noexcept {
  SwapStorage(other);
}

template <class T>
int CBufferExT<T>::Compare(const T* text) const {
  return CompareRange(GetData(), GetLength(), text, TextLength(text), false);
}

template <class T>
int CBufferExT<T>::Compare(const CBufferExT& other) const {
  return CompareRange(GetData(), GetLength(), other.GetData(), other.GetLength(), false);
}

template <class T>
int CBufferExT<T>::CompareNoCase(const T* text) const {
  return CompareRange(GetData(), GetLength(), text, TextLength(text), true);
}

template <class T>
int CBufferExT<T>::CompareNoCase(const CBufferExT& other) const {
  return CompareRange(GetData(), GetLength(), other.GetData(), other.GetLength(), true);
}

template <class T>
void CBufferExT<T>::Assign(const T* data, int length) {
  if (data == nullptr || length <= 0) {
    Empty();
    return;
  }
  // A source inside our own content needs no growth, so it survives the reservation below.
  ReserveToWrite(length);
  // memmove rather than memcpy, because the source may lie inside our own content.
  std::memmove(Data(), data, sizeof(T) * static_cast<size_t>(length));
  SetRawLength(length);
}

// The member templates are defined only in this file, so these two element types are the only ones
// that link.
template class CBufferExT<char>;
template class CBufferExT<wchar_t>;
