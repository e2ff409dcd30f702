// Conversion between 8-bit text and wide text by Windows code page or by charset name, through ICU.
// The ANSI code page (CP_ACP) is Windows-1252 everywhere; CP_UTF8 is UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "platform/win/WinTypes.h"

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_UTF7 65000u
#define CP_UTF8 65001u

#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_NO_BEST_FIT_CHARS 0x00000400u

// As on Windows: with dstLen 0 the length needed is returned; 0 means failure (see GetLastError).
// Lengths are in characters of the respective width; srcLen -1 means "up to and including the terminator".
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLen, wchar_t* dst, int dstLen);
int WideCharToMultiByte(UINT codePage, DWORD flags, const wchar_t* src, int srcLen, char* dst, int dstLen,
                        const char* defaultChar, BOOL* usedDefaultChar);

namespace amwin {

// Whole-string conversions. An unmappable character becomes '?' (or the charset's substitute);
// `lossy`, when given, tells whether that happened.
std::wstring NarrowToWide(std::string_view text, UINT codePage = CP_ACP);
std::string WideToNarrow(std::wstring_view text, UINT codePage = CP_ACP, bool* lossy = nullptr);

// By charset name as mail names it ("iso-8859-1", "utf-8", "windows-1252", "shift_jis", ...);
// "" means the ANSI code page. Returns false when ICU does not know the charset.
bool CharsetToWide(std::string_view bytes, std::string_view charset, std::wstring& out);
bool WideToCharset(std::wstring_view text, std::string_view charset, std::string& out, bool* lossy = nullptr);

// Whether ICU knows the charset name.
bool IsKnownCharset(std::string_view charset);

}  // namespace amwin
