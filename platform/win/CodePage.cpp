// 8-bit <-> wide text conversion by code page or charset name; see CodePage.h.
// Windows-1252 (the ANSI code page, by far the most used) is converted by table: the five bytes it leaves
// undefined map to the C1 controls of the same value, as Windows does, so any byte string round-trips.
// Every other charset goes through ICU.
#include "platform/win/CodePage.h"

#include <strings.h>
#include <unicode/ucnv.h>

#include <cstring>
#include <memory>

#include "platform/win/WinError.h"

namespace amwin {

namespace {

constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

// Each byte becomes exactly one wide character, so the output is as long as the input. Only bytes
// 0x80..0x9F are looked up, at index byte minus 0x80; every other byte keeps its value, so 0x41
// gives L'A' and 0xE9 gives 0x00E9.
std::wstring Cp1252ToWide(std::string_view text) {
  std::wstring out;
  out.resize(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    out[i] = (b >= 0x80 && b < 0xA0) ? static_cast<wchar_t>(kCp1252High[b - 0x80]) : static_cast<wchar_t>(b);
  }
  return out;
}

// Returns -1 when the character has no Windows-1252 byte.
int WideToCp1252Byte(wchar_t c) {
  // Characters below 0x80 and in 0xA0..0xFF are their own byte. Anything else is searched for
  // among the 32 table entries, and a hit at index i gives byte 0x80 + i.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int i = 0; i < 32; ++i) {
    if (static_cast<wchar_t>(kCp1252High[i]) == c) return 0x80 + i;
  }
  return -1;
}

// One byte is written per wide character, and an unmappable one gets the substitute. A character
// above U+FFFF is a single wchar_t here, so it also takes one byte. This only ever sets *lossy to
// true, so callers must clear it first.
std::string WideToCp1252(std::wstring_view text, char substitute, bool* lossy) {
  std::string out;
  out.resize(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const int b = WideToCp1252Byte(text[i]);
    if (b < 0) {
      if (lossy != nullptr) *lossy = true;
      out[i] = substitute;
    } else {
      out[i] = static_cast<char>(b);
    }
  }
  return out;
}

// An empty charset name counts as Windows-1252. Names must match one alias in full, ignoring case,
// so "cp12520" does not match.
bool IsAnsiName(std::string_view charset) {
  if (charset.empty()) return true;
  static const char* const kNames[] = {"windows-1252", "cp1252", "x-cp1252"};
  for (const char* name : kNames) {
    if (charset.size() == std::strlen(name) && strncasecmp(charset.data(), name, charset.size()) == 0) return true;
  }
  return false;
}

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// Returns null when ICU reports an error. ICU warning codes are not failures under U_FAILURE, so a
// converter opened with a warning is kept.
Converter OpenConverter(std::string_view charset) {
  const std::string name(charset);
  UErrorCode err = U_ZERO_ERROR;
  Converter cnv(ucnv_open(name.c_str(), &err));
  if (U_FAILURE(err)) return nullptr;
  return cnv;
}

// Code points above U+FFFF become a surrogate pair. For example, U+1F600 minus 0x10000 is 0xF600,
// giving 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00. Values beyond U+10FFFF become U+FFFD, and
// lone surrogates pass through unchanged.
std::u16string ToUtf16(std::wstring_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    const char32_t c = static_cast<char32_t>(wc);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else if (c > 0x10FFFF) {
      out += u'\xFFFD';
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

// Joins a high surrogate followed by a low one into one code point. For example, 0xD83D 0xDE00
// gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. An unpaired surrogate is copied as it is.
std::wstring FromUtf16(std::u16string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      out += static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else {
      out += static_cast<wchar_t>(c);
    }
  }
  return out;
}

// strict: fail on an invalid sequence instead of substituting.
bool IcuToWide(std::string_view bytes, std::string_view charset, bool strict, std::wstring& out) {
  Converter cnv = OpenConverter(charset);
  if (!cnv) return false;
  UErrorCode err = U_ZERO_ERROR;
  if (strict) {
    // The STOP callback makes ucnv_toUChars fail on the first invalid sequence. Without it, ICU
    // substitutes and the call succeeds.
    ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    if (U_FAILURE(err)) return false;
  }
  // The buffer holds twice the byte count plus 16 units. Output that does not fit makes ICU report
  // an overflow error, and the function returns false.
  std::u16string utf16(bytes.size() * 2 + 16, u'\0');
  const int32_t n = ucnv_toUChars(cnv.get(), reinterpret_cast<UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()),
                                  bytes.data(), static_cast<int32_t>(bytes.size()), &err);
  if (U_FAILURE(err)) return false;
  utf16.resize(static_cast<size_t>(n));
  out = FromUtf16(utf16);
  return true;
}

bool IcuFromWide(std::wstring_view text, std::string_view charset, const char* substitute, std::string& out,
                 bool* lossy) {
  Converter cnv = OpenConverter(charset);
  if (!cnv) return false;
  const std::u16string utf16 = ToUtf16(text);
  UErrorCode err = U_ZERO_ERROR;
  // The first pass stops at the first unmappable character, only to find out whether any exist.
  ucnv_setFromUCallBack(cnv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  std::string buf(static_cast<size_t>(UCNV_GET_MAX_BYTES_FOR_STRING(utf16.size(), ucnv_getMaxCharSize(cnv.get()))) + 1,
                  '\0');
  int32_t n = ucnv_fromUChars(cnv.get(), buf.data(), static_cast<int32_t>(buf.size()),
                              reinterpret_cast<const UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()), &err);
  // On an unmappable character the converter is reset and the whole text is converted again with
  // substitution. *lossy records that this happened.
  if (err == U_INVALID_CHAR_FOUND || err == U_ILLEGAL_CHAR_FOUND) {
    if (lossy != nullptr) *lossy = true;
    err = U_ZERO_ERROR;
    ucnv_reset(cnv.get());
    ucnv_setFromUCallBack(cnv.get(), UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &err);
    // A null or empty substitute falls back to "?".
    const char* sub = (substitute != nullptr && *substitute != '\0') ? substitute : "?";
    ucnv_setSubstChars(cnv.get(), sub, static_cast<int8_t>(std::strlen(sub)), &err);
    err = U_ZERO_ERROR;  // a charset that cannot take '?' keeps its own substitute
    n = ucnv_fromUChars(cnv.get(), buf.data(), static_cast<int32_t>(buf.size()),
                        reinterpret_cast<const UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()), &err);
  }
  // Any other error, such as buffer overflow, fails the call. *lossy may already have been set by
  // then.
  if (U_FAILURE(err)) return false;
  buf.resize(static_cast<size_t>(n));
  out = std::move(buf);
  return true;
}

// The ICU name of a Windows code page number; "" when it has none we know.
std::string CodePageName(UINT codePage) {
  switch (codePage) {
    case CP_ACP: return "windows-1252";
    case CP_OEMCP: return "ibm-437";
    case CP_UTF7: return "UTF-7";
    case CP_UTF8: return "UTF-8";
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 20127: return "US-ASCII";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 50220: return "ISO-2022-JP";
    case 51932: return "EUC-JP";
    case 51949: return "EUC-KR";
    case 932: return "windows-932";
    case 936: return "windows-936";
    case 949: return "windows-949";
    case 950: return "windows-950";
    default: break;
  }
  // Numbers 28591..28605 map to ISO-8859-1..15; for example, 28605 gives "ISO-8859-15".
  if (codePage >= 28591 && codePage <= 28605) return "ISO-8859-" + std::to_string(codePage - 28590);
  if ((codePage >= 1250 && codePage <= 1258) || codePage == 874) return "windows-" + std::to_string(codePage);
  // Any other number is tried as "ibm-N", such as 850 giving "ibm-850". It is kept only if ICU can
  // open a converter for that name.
  const std::string ibm = "ibm-" + std::to_string(codePage);
  return IsKnownCharset(ibm) ? ibm : std::string();
}

}  // namespace

std::wstring NarrowToWide(std::string_view text, UINT codePage) {
  if (codePage == CP_ACP || codePage == 1252) return Cp1252ToWide(text);
  std::wstring out;
  // Unknown or failing code pages fall back to the Windows-1252 table, so this never reports
  // failure.
  if (!IcuToWide(text, CodePageName(codePage), false, out)) return Cp1252ToWide(text);
  return out;
}

std::string WideToNarrow(std::wstring_view text, UINT codePage, bool* lossy) {
  // The flag is cleared here because the helpers only ever set it.
  if (lossy != nullptr) *lossy = false;
  if (codePage == CP_ACP || codePage == 1252) return WideToCp1252(text, '?', lossy);
  std::string out;
  if (!IcuFromWide(text, CodePageName(codePage), nullptr, out, lossy)) return WideToCp1252(text, '?', lossy);
  return out;
}

// Unlike NarrowToWide, an unknown charset or failed conversion returns false instead of falling
// back to the table.
bool CharsetToWide(std::string_view bytes, std::string_view charset, std::wstring& out) {
  if (IsAnsiName(charset)) {
    out = Cp1252ToWide(bytes);
    return true;
  }
  return IcuToWide(bytes, charset, false, out);
}

bool WideToCharset(std::wstring_view text, std::string_view charset, std::string& out, bool* lossy) {
  if (lossy != nullptr) *lossy = false;
  if (IsAnsiName(charset)) {
    out = WideToCp1252(text, '?', lossy);
    return true;
  }
  return IcuFromWide(text, charset, nullptr, out, lossy);
}

bool IsKnownCharset(std::string_view charset) {
  if (IsAnsiName(charset)) return true;
  // Opens a converter just to test the name; it is closed again on return.
  return static_cast<bool>(OpenConverter(charset));
}

}  // namespace amwin

namespace {

// The shared tail of both Windows calls: copy a converted string out with Windows' length rules.
template <typename Char, typename String>
int CopyOut(const String& converted, Char* dst, int dstLen) {
  // Lengths are counted in Char units. A dstLen of 0 is a size query that returns the needed
  // length. No terminator is added: it is present only if it was part of the converted input.
  const int needed = static_cast<int>(converted.size());
  if (dstLen == 0) return needed;
  if (dst == nullptr || dstLen < needed) {
    SetLastError(dst == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, converted.data(), converted.size() * sizeof(Char));
  return needed;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLen, wchar_t* dst, int dstLen) {
  // A srcLen of 0 is an error, as Windows treats it. -1 means NUL-terminated.
  if (src == nullptr || srcLen == 0 || srcLen < -1 || dstLen < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With -1 the terminator is included, so "abc" converts as 4 units and needs dstLen 4.
  const size_t len = srcLen == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcLen);
  const std::string_view in(src, len);
  std::wstring out;
  // Every byte maps on the table path, so MB_ERR_INVALID_CHARS has no effect there.
  if (codePage == CP_ACP || codePage == 1252) {
    out = amwin::Cp1252ToWide(in);
  } else {
    const std::string name = amwin::CodePageName(codePage);
    if (name.empty()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // Invalid sequences fail the call only when MB_ERR_INVALID_CHARS is given; otherwise ICU
    // substitutes.
    if (!amwin::IcuToWide(in, name, (flags & MB_ERR_INVALID_CHARS) != 0, out)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  }
  return CopyOut(out, dst, dstLen);
}

int WideCharToMultiByte(UINT codePage, DWORD, const wchar_t* src, int srcLen, char* dst, int dstLen,
                        const char* defaultChar, BOOL* usedDefaultChar) {
  // For UTF-8, passing a default character or a used-default flag is an error, as Windows treats
  // it.
  if (src == nullptr || srcLen == 0 || srcLen < -1 || dstLen < 0 ||
      (codePage == CP_UTF8 && (defaultChar != nullptr || usedDefaultChar != nullptr))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const size_t len = srcLen == -1 ? std::wcslen(src) + 1 : static_cast<size_t>(srcLen);
  const std::wstring_view in(src, len);
  bool lossy = false;
  std::string out;
  if (codePage == CP_ACP || codePage == 1252) {
    // Only the first byte of defaultChar is used on the table path, while the ICU path takes the
    // whole string.
    out = amwin::WideToCp1252(in, defaultChar != nullptr ? *defaultChar : '?', &lossy);
  } else {
    const std::string name = amwin::CodePageName(codePage);
    // An unknown code page and an ICU failure both report ERROR_INVALID_PARAMETER.
    if (name.empty() || !amwin::IcuFromWide(in, name, defaultChar, out, &lossy)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  }
  // Set on success only, and only when the caller passed a pointer.
  if (usedDefaultChar != nullptr) *usedDefaultChar = lossy ? TRUE : FALSE;
  return CopyOut(out, dst, dstLen);
}
