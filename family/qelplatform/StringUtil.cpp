// ANSI code page conversions; see StringUtil.h.
#include "family/qelplatform/StringUtil.h"

#include "platform/win/CodePage.h"

std::string StringUtil::WideToNarrow(const std::wstring& text) { return amwin::WideToNarrow(text, CP_ACP); }

// A null pointer gives an empty string without reaching the converter. Both conversions use
// CP_ACP.
std::string StringUtil::WideToNarrow(const wchar_t* text) {
  return text == nullptr ? std::string() : amwin::WideToNarrow(text, CP_ACP);
}

std::wstring StringUtil::NarrowToWide(const std::string& text) { return amwin::NarrowToWide(text, CP_ACP); }

// A null pointer likewise yields an empty wide string.
std::wstring StringUtil::NarrowToWide(const char* text) {
  return text == nullptr ? std::wstring() : amwin::NarrowToWide(text, CP_ACP);
}
