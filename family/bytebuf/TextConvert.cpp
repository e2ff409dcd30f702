// Wide <-> 8-bit buffer conversion by charset name, over the ICU conversions of the platform layer.
#include "family/bytebuf/TextConvert.h"

#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/win/CodePage.h"
#include "platform/win/WinError.h"

namespace {

std::string_view CharsetName(const char* charset) {
  return charset == nullptr ? std::string_view() : std::string_view(charset);
}

template <class T>
std::basic_string_view<T> Span(const T* text, int length) {
  if (text == nullptr || length <= 0) return {};
  return {text, static_cast<size_t>(length)};
}

template <class T>
CBufferEx<T> ToBuffer(const std::basic_string<T>& text) {
  return CBufferEx<T>(std::basic_string_view<T>(text));
}

}  // namespace

CBufferEx<char> W2AEX(const wchar_t* text, const char* charset) {
  return W2AEX(text, text == nullptr ? 0 : static_cast<int>(std::wcslen(text)), charset);
}

CBufferEx<char> W2AEX(const wchar_t* text, int length, const char* charset) {
  const std::wstring_view wide = Span(text, length);
  std::string narrow;
  if (!amwin::WideToCharset(wide, CharsetName(charset), narrow)) {
    // Unknown charset: the text still goes out, in the ANSI code page.
    amwin::WideToCharset(wide, "", narrow);
    SetLastError(ERROR_INVALID_PARAMETER);
  }
  return ToBuffer(narrow);
}

CBufferEx<char> W2AEX(const CBufferEx<wchar_t>& text, const char* charset) {
  return W2AEX(text.GetData(), text.GetLength(), charset);
}

CBufferEx<wchar_t> A2WEX(const char* text, const char* charset) {
  return A2WEX(text, text == nullptr ? 0 : static_cast<int>(std::strlen(text)), charset);
}

CBufferEx<wchar_t> A2WEX(const char* text, int length, const char* charset) {
  const std::string_view narrow = Span(text, length);
  std::wstring wide;
  if (!amwin::CharsetToWide(narrow, CharsetName(charset), wide)) {
    // Unknown charset: read it as the ANSI code page, which maps every byte, rather than dropping the text.
    amwin::CharsetToWide(narrow, "", wide);
    SetLastError(ERROR_INVALID_PARAMETER);
  }
  return ToBuffer(wide);
}

CBufferEx<wchar_t> A2WEX(const CBufferEx<char>& text, const char* charset) {
  return A2WEX(text.GetData(), text.GetLength(), charset);
}
