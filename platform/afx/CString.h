// The class library's string classes: CStringW (also CString, wide text) and CStringA (8-bit text), one
// implementation over std::basic_string. Text of the other width converts through the ANSI code page
// (Windows-1252); formatting follows the Windows printf and FormatMessage rules of platform/win/WinFormat.h.
#pragma once

#include <compare>
#include <cstdarg>
#include <string>
#include <string_view>
#include <type_traits>

template <typename Ch>
class CStringT {
 public:
  using XCHAR = Ch;
  using YCHAR = std::conditional_t<std::is_same_v<Ch, char>, wchar_t, char>;
  using PXSTR = Ch*;
  using PCXSTR = const Ch*;
  using PCYSTR = const YCHAR*;

  CStringT() = default;
  CStringT(const CStringT&) = default;
  CStringT(CStringT&&) noexcept = default;
  CStringT(PCXSTR text);  // implicit, as in the class library
  CStringT(PCYSTR text);
  CStringT(PCXSTR text, int length);
  CStringT(PCYSTR text, int length);
  explicit CStringT(XCHAR ch, int repeat = 1);
  explicit CStringT(YCHAR ch, int repeat = 1);
  CStringT(const CStringT<YCHAR>& text);  // converts through the ANSI code page
  CStringT(const std::basic_string<Ch>& text) : m_str(text) {}
  CStringT(std::basic_string<Ch>&& text) noexcept : m_str(std::move(text)) {}
  ~CStringT() = default;

  CStringT& operator=(const CStringT&) = default;
  CStringT& operator=(CStringT&&) noexcept = default;
  CStringT& operator=(PCXSTR text);
  CStringT& operator=(PCYSTR text);
  CStringT& operator=(const CStringT<YCHAR>& text);
  CStringT& operator=(XCHAR ch);
  CStringT& operator=(YCHAR ch);

  int GetLength() const noexcept { return static_cast<int>(m_str.size()); }
  bool IsEmpty() const noexcept { return m_str.empty(); }
  void Empty() noexcept { m_str.clear(); }
  // Out of range: GetAt gives 0 and SetAt does nothing.
  XCHAR GetAt(int index) const noexcept;
  void SetAt(int index, XCHAR ch) noexcept;
  XCHAR operator[](int index) const noexcept { return GetAt(index); }

  // Valid until the string is next changed.
  operator PCXSTR() const noexcept { return m_str.c_str(); }
  PCXSTR GetString() const noexcept { return m_str.c_str(); }
  const std::basic_string<Ch>& GetStdString() const noexcept { return m_str; }

  // A writable buffer of at least minLength characters plus a terminator; the characters past the old text
  // are zero. ReleaseBuffer(-1) takes the length up to the first zero; longer lengths are cut to the buffer.
  PXSTR GetBuffer();
  PXSTR GetBuffer(int minLength);
  PXSTR GetBufferSetLength(int length);
  void ReleaseBuffer(int newLength = -1);
  void ReleaseBufferSetLength(int newLength);
  void Preallocate(int length);
  void FreeExtra() { m_str.shrink_to_fit(); }
  void Truncate(int newLength);

  void SetString(PCXSTR text);
  void SetString(PCXSTR text, int length);
  void Append(PCXSTR text);
  void Append(PCXSTR text, int length);
  void Append(const CStringT& text) { m_str += text.m_str; }
  void AppendChar(XCHAR ch) { m_str += ch; }

  CStringT& operator+=(const CStringT& text);
  CStringT& operator+=(PCXSTR text);
  CStringT& operator+=(PCYSTR text);
  CStringT& operator+=(XCHAR ch);
  CStringT& operator+=(YCHAR ch);

  // Ordinal comparisons; the NoCase forms fold wide letters of every script, narrow ones in ASCII only (the
  // bytes may be UTF-8 as well as the ANSI code page). Collate follows the current locale.
  int Compare(PCXSTR text) const;
  int CompareNoCase(PCXSTR text) const;
  int Collate(PCXSTR text) const;
  int CollateNoCase(PCXSTR text) const;

  CStringT& MakeLower();
  CStringT& MakeUpper();
  CStringT& MakeReverse();

  // Counts and positions out of range are clamped.
  CStringT Mid(int first) const;
  CStringT Mid(int first, int count) const;
  CStringT Left(int count) const;
  CStringT Right(int count) const;
  CStringT SpanIncluding(PCXSTR charSet) const;
  CStringT SpanExcluding(PCXSTR charSet) const;
  // Skips leading delimiters and returns the next token; at the end returns empty and sets position to -1.
  CStringT Tokenize(PCXSTR delimiters, int& position) const;

  int Find(XCHAR ch, int start = 0) const noexcept;
  int Find(PCXSTR text, int start = 0) const noexcept;
  int ReverseFind(XCHAR ch) const noexcept;
  int FindOneOf(PCXSTR charSet) const noexcept;

  int Replace(XCHAR oldChar, XCHAR newChar);
  int Replace(PCXSTR oldText, PCXSTR newText);
  int Remove(XCHAR ch);
  int Insert(int index, XCHAR ch);
  int Insert(int index, PCXSTR text);
  int Delete(int index, int count = 1);

  CStringT& Trim();
  CStringT& Trim(XCHAR ch);
  CStringT& Trim(PCXSTR charSet);
  CStringT& TrimLeft();
  CStringT& TrimLeft(XCHAR ch);
  CStringT& TrimLeft(PCXSTR charSet);
  CStringT& TrimRight();
  CStringT& TrimRight(XCHAR ch);
  CStringT& TrimRight(PCXSTR charSet);

  // Windows printf rules. A string object among the arguments passes its text, as the class library's
  // string does by its layout.
  template <typename... Args>
  void Format(PCXSTR format, const Args&... args) {
    FormatArgs(format, VarArg(args)...);
  }
  template <typename... Args>
  void AppendFormat(PCXSTR format, const Args&... args) {
    AppendFormatArgs(format, VarArg(args)...);
  }
  void FormatV(PCXSTR format, va_list args);
  void AppendFormatV(PCXSTR format, va_list args);

  // FormatMessage inserts ("%1", "%2!d!"); inserts beyond the arguments given stay as written.
  template <typename... Args>
  void FormatMessage(PCXSTR format, const Args&... args) {
    FormatMessageArgs(static_cast<int>(sizeof...(Args)), format, VarArg(args)...);
  }
  void FormatMessageV(PCXSTR format, va_list* args);

  friend bool operator==(const CStringT& a, const CStringT& b) noexcept { return a.m_str == b.m_str; }
  friend bool operator==(const CStringT& a, PCXSTR b) noexcept { return a.m_str == View(b); }
  friend std::strong_ordering operator<=>(const CStringT& a, const CStringT& b) noexcept {
    return a.m_str.compare(b.m_str) <=> 0;
  }
  friend std::strong_ordering operator<=>(const CStringT& a, PCXSTR b) noexcept {
    return std::basic_string_view<Ch>(a.m_str).compare(View(b)) <=> 0;
  }

  friend CStringT operator+(const CStringT& a, const CStringT& b) { return Concat(a.m_str, b.m_str); }
  friend CStringT operator+(const CStringT& a, PCXSTR b) { return Concat(a.m_str, View(b)); }
  friend CStringT operator+(PCXSTR a, const CStringT& b) { return Concat(View(a), b.m_str); }
  friend CStringT operator+(const CStringT& a, XCHAR b) { return Concat(a.m_str, std::basic_string_view<Ch>(&b, 1)); }
  friend CStringT operator+(XCHAR a, const CStringT& b) { return Concat(std::basic_string_view<Ch>(&a, 1), b.m_str); }
  friend CStringT operator+(const CStringT& a, YCHAR b) { return a + CStringT(b); }
  friend CStringT operator+(YCHAR a, const CStringT& b) { return CStringT(a) + b; }

 private:
  // The joined text made in one allocation (the standard operators copy the first part, then grow it).
  static CStringT Concat(std::basic_string_view<Ch> a, std::basic_string_view<Ch> b) {
    std::basic_string<Ch> joined;
    joined.reserve(a.size() + b.size());
    joined.append(a).append(b);
    return CStringT(std::move(joined));
  }
  static std::basic_string_view<Ch> View(PCXSTR text) noexcept {
    return text != nullptr ? std::basic_string_view<Ch>(text) : std::basic_string_view<Ch>();
  }

  // An argument as C varargs receive it. Strings pass their text pointer; anything else must be a plain value.
  template <typename T>
  static auto VarArg(const T& value) {
    if constexpr (std::is_same_v<T, CStringT<char>> || std::is_same_v<T, CStringT<wchar_t>>) {
      return value.GetString();
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::wstring>) {
      return value.c_str();
    } else if constexpr (std::is_array_v<T>) {
      return static_cast<const std::remove_extent_t<T>*>(value);
    } else {
      static_assert(std::is_trivially_copyable_v<T>, "only plain values and strings can be formatted");
      return value;
    }
  }

  void FormatArgs(PCXSTR format, ...);
  void AppendFormatArgs(PCXSTR format, ...);
  void FormatMessageArgs(int count, PCXSTR format, ...);
  CStringT& TrimLeftWhere(bool (*strip)(XCHAR, PCXSTR), PCXSTR set);
  CStringT& TrimRightWhere(bool (*strip)(XCHAR, PCXSTR), PCXSTR set);

  std::basic_string<Ch> m_str;
};

extern template class CStringT<char>;
extern template class CStringT<wchar_t>;

typedef CStringT<wchar_t> CStringW;
typedef CStringT<char> CStringA;
typedef CStringW CString;

template <typename Ch>
struct std::hash<CStringT<Ch>> {
  size_t operator()(const CStringT<Ch>& text) const noexcept {
    return std::hash<std::basic_string<Ch>>()(text.GetStdString());
  }
};
