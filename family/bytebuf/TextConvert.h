// Conversion between wide buffers and 8-bit buffers in a named character set.
// The charset is named as mail names it ("utf-8", "iso-8859-1", "shift_jis", ...); "" or null means the ANSI code
// page, Windows-1252. A charset that is not known converts as the ANSI code page rather than losing the text, and
// sets the last error to ERROR_INVALID_PARAMETER so that a caller who cares can tell.
// Characters the target charset cannot hold become its substitute character ('?' for most).
#pragma once

#include "family/bytebuf/BufferEx.h"

CBufferEx<char> W2AEX(const wchar_t* text, const char* charset = "");  // up to the terminator; null gives empty
CBufferEx<char> W2AEX(const wchar_t* text, int length, const char* charset);
CBufferEx<char> W2AEX(const CBufferEx<wchar_t>& text, const char* charset = "");

CBufferEx<wchar_t> A2WEX(const char* text, const char* charset = "");  // up to the terminator; null gives empty
CBufferEx<wchar_t> A2WEX(const char* text, int length, const char* charset);
CBufferEx<wchar_t> A2WEX(const CBufferEx<char>& text, const char* charset = "");
