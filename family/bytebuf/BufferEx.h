// The growable text and byte buffer that the system passes around as its string and stream type, for 8-bit
// (`CBufferEx<char>`) and wide (`CBufferEx<wchar_t>`) elements.
//
// Binary safe: zero elements are data, lengths are counted, never scanned, except where a method takes a C string.
// The content is always followed by a zero element, so GetData() can be handed to C-string functions.
// Positions and counts out of range never touch memory outside the content; each method says what it does instead.
// Case operations are ASCII-only for 8-bit buffers and use Unicode simple case mapping for wide ones.
//
// Wide text is wchar_t in memory, and `CBufferEx<unsigned short>` names the same type as `CBufferEx<wchar_t>`: the
// system's 16-bit buffers hold wide text and are passed where wide buffers are expected.
#pragma once

#include <cstdarg>
#include <string_view>

#include "family/bytebuf/BufferExBase.h"
#include "family/bytebuf/BufferExFwd.h"

template <class T>
class CBufferExT : public CBufferExBase {
 public:
  CBufferExT() : CBufferExBase(sizeof(T)) {}
  CBufferExT(const T* text);  // null gives an empty buffer
  CBufferExT(const T* data, int length);  // exactly `length` elements; a negative length or null gives empty
  CBufferExT(std::basic_string_view<T> data);
  explicit CBufferExT(T ch, int repeat = 1);
  CBufferExT(const CBufferExT& other);
  CBufferExT(CBufferExT&& other) noexcept = default;  // leaves `other` empty
  ~CBufferExT() = default;

  CBufferExT& operator=(const CBufferExT& other);
  CBufferExT& operator=(CBufferExT&& other) noexcept = default;  // leaves `other` empty
  CBufferExT& operator=(const T* text);
  CBufferExT& operator=(std::basic_string_view<T> data);

  // Access. GetData() is never null; it stays valid until the next change of the buffer.
  const T* GetData() const { return static_cast<const T*>(GetRawData()); }
  const T* GetString() const { return GetData(); }
  operator const T*() const { return GetData(); }
  std::basic_string_view<T> View() const { return {GetData(), static_cast<size_t>(GetLength())}; }
  // 0 for a position outside the content.
  T GetAt(int index) const { return (index >= 0 && index < GetLength()) ? GetData()[index] : T(0); }
  T operator[](int index) const { return GetAt(index); }
  // Nothing happens for a position outside the content.
  void SetAt(int index, T ch) {
    if (index >= 0 && index < GetLength()) Data()[index] = ch;
  }

  // Appending. A null text appends nothing; appending a buffer to itself is allowed.
  void Append(const T* text);
  void Append(const T* data, int length);
  void Append(const CBufferExT& other);
  void AppendChar(T ch);
  CBufferExT& operator+=(const T* text);
  CBufferExT& operator+=(const CBufferExT& other);
  CBufferExT& operator+=(T ch);

  // Windows printf rules ("%s" is of the format's width, "%S" of the other).
  void Format(const T* format, ...);
  void FormatV(const T* format, va_list args);
  void AppendFormat(const T* format, ...);

  // Direct writing. GetBuffer(n) gives room for at least n elements plus the terminator and keeps the content;
  // ReleaseBuffer(-1) takes the length up to the first zero element (at most the room given), any other value is
  // clamped to [0, room]. GetBufferSetLength(n) sets the length at once, for the caller to write the n elements:
  // elements that were beyond the old length but inside the room keep their values, new room up to n is not
  // initialised (room beyond n is zero-filled).
  T* GetBuffer(int minLength = 0);
  T* GetBufferSetLength(int length);
  void ReleaseBuffer(int newLength = -1);
  void SetLength(int length);  // a negative length counts as 0
  void Truncate(int length);   // only shortens

  // Searching: the index found, or -1. A negative start counts as 0; an empty pattern is never found.
  int Find(T ch, int start = 0) const;
  int Find(const T* text, int start = 0) const;
  int Find(const CBufferExT& pattern, int start = 0) const;  // zero elements in the pattern match too
  int ReverseFind(T ch) const;
  int FindOneOf(const T* set) const;

  // Parts. A negative first counts as 0; a negative count means "to the end", so Left(-1) is the whole text.
  CBufferExT Mid(int first) const;
  CBufferExT Mid(int first, int count) const;
  CBufferExT Left(int count) const;
  CBufferExT Right(int count) const;
  CBufferExT SpanIncluding(const T* set) const;
  CBufferExT SpanExcluding(const T* set) const;
  // The next token after skipping delimiters, advancing `start`; empty with `start` -1 when none is left.
  CBufferExT Tokenize(const T* delimiters, int& start) const;

  // Changes in place.
  CBufferExT& MakeLower();
  CBufferExT& MakeUpper();
  CBufferExT& MakeReverse();
  int Replace(T oldChar, T newChar);                                 // the number replaced
  // Every non-overlapping occurrence, left to right; texts convert to buffers, so zero elements may take part.
  int Replace(const CBufferExT& oldText, const CBufferExT& newText);
  int Remove(T ch);                                                  // the number removed
  int Insert(int index, T ch);                                       // index clamped to [0, length]; new length
  int Insert(int index, const T* text);
  int Insert(int index, const CBufferExT& other);
  int Delete(int index, int count = 1);                              // clamped; the new length
  // White space is space, tab, CR, LF, VT and FF (and the Unicode spaces in wide buffers).
  CBufferExT& Trim();
  CBufferExT& Trim(T ch);
  CBufferExT& Trim(const T* set);
  CBufferExT& TrimLeft();
  CBufferExT& TrimLeft(T ch);
  CBufferExT& TrimLeft(const T* set);
  CBufferExT& TrimRight();
  CBufferExT& TrimRight(T ch);
  CBufferExT& TrimRight(const T* set);
  void Swap(CBufferExT& other) noexcept;

  // Comparison of element values (8-bit elements as unsigned), a shorter prefix first: -1, 0 or 1.
  // A C-string argument ends at its terminator; null counts as empty.
  int Compare(const T* text) const;
  int Compare(const CBufferExT& other) const;
  int CompareNoCase(const T* text) const;
  int CompareNoCase(const CBufferExT& other) const;

  friend bool operator==(const CBufferExT& a, const CBufferExT& b) { return a.Compare(b) == 0; }
  friend bool operator==(const CBufferExT& a, const T* b) { return a.Compare(b) == 0; }
  friend bool operator==(const T* a, const CBufferExT& b) { return b.Compare(a) == 0; }
  friend bool operator!=(const CBufferExT& a, const CBufferExT& b) { return a.Compare(b) != 0; }
  friend bool operator!=(const CBufferExT& a, const T* b) { return a.Compare(b) != 0; }
  friend bool operator!=(const T* a, const CBufferExT& b) { return b.Compare(a) != 0; }
  friend bool operator<(const CBufferExT& a, const CBufferExT& b) { return a.Compare(b) < 0; }
  friend bool operator<(const CBufferExT& a, const T* b) { return a.Compare(b) < 0; }
  friend bool operator<(const T* a, const CBufferExT& b) { return b.Compare(a) > 0; }
  friend bool operator>(const CBufferExT& a, const CBufferExT& b) { return a.Compare(b) > 0; }
  friend bool operator>(const CBufferExT& a, const T* b) { return a.Compare(b) > 0; }
  friend bool operator>(const T* a, const CBufferExT& b) { return b.Compare(a) < 0; }
  friend bool operator<=(const CBufferExT& a, const CBufferExT& b) { return a.Compare(b) <= 0; }
  friend bool operator<=(const CBufferExT& a, const T* b) { return a.Compare(b) <= 0; }
  friend bool operator<=(const T* a, const CBufferExT& b) { return b.Compare(a) >= 0; }
  friend bool operator>=(const CBufferExT& a, const CBufferExT& b) { return a.Compare(b) >= 0; }
  friend bool operator>=(const CBufferExT& a, const T* b) { return a.Compare(b) >= 0; }
  friend bool operator>=(const T* a, const CBufferExT& b) { return b.Compare(a) <= 0; }

  friend CBufferExT operator+(const CBufferExT& a, const CBufferExT& b) {
    CBufferExT sum(a);
    sum.Append(b);
    return sum;
  }
  friend CBufferExT operator+(const CBufferExT& a, const T* b) {
    CBufferExT sum(a);
    sum.Append(b);
    return sum;
  }
  friend CBufferExT operator+(const T* a, const CBufferExT& b) {
    CBufferExT sum(a);
    sum.Append(b);
    return sum;
  }
  friend CBufferExT operator+(const CBufferExT& a, T b) {
    CBufferExT sum(a);
    sum.AppendChar(b);
    return sum;
  }

 private:
  T* Data() { return reinterpret_cast<T*>(RawData()); }
  void Assign(const T* data, int length);
  void ReplaceRange(int index, int count, const T* data, int length);
  int FindRaw(const T* pattern, int patternLength, int start) const;
  int ReplaceRaw(const T* oldData, int oldLength, const T* newData, int newLength);
};

extern template class CBufferExT<char>;
extern template class CBufferExT<wchar_t>;
