// FormatMessageW over resource bundles: message-table entries of an open bundle (FORMAT_MESSAGE_FROM_HMODULE),
// a caller's text (FROM_STRING) or the system's error texts (FROM_SYSTEM), with the inserts ("%1", "%2!d!", ...)
// filled from a va_list or, with FORMAT_MESSAGE_ARGUMENT_ARRAY, from an array of DWORD_PTR values.
//
// Array inserts: integer conversions take the value (32-bit unless "I64"/"ll"/"I"), "s" a wide and "S"/"hs" a narrow
// string pointer, "c"/"C" a character; floating-point conversions and '*' widths, which an array cannot carry
// faithfully, stay in the text as written. The line-width bits (FORMAT_MESSAGE_MAX_WIDTH_MASK) are accepted but no
// text is re-wrapped: message texts carry their line breaks themselves.
#pragma once

#include <cstdarg>

#include "platform/win/WinTypes.h"

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100u
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_STRING 0x00000400u
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000u
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FFu

#ifndef MAKELANGID
#define MAKELANGID(p, s) ((static_cast<WORD>(s) << 10) | static_cast<WORD>(p))
#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#endif

// As on Windows: the number of characters written without the terminator, 0 on failure with the last error set:
// ERROR_MR_MID_NOT_FOUND for a missing message, ERROR_INVALID_HANDLE for an unknown module, ERROR_INSUFFICIENT_BUFFER
// when `size` characters cannot hold the text and its terminator, ERROR_INVALID_PARAMETER for a missing source or
// buffer. With FORMAT_MESSAGE_ALLOCATE_BUFFER, `buffer` is really an LPWSTR* that receives a block of at least
// `size` characters to be given back with LocalFree. Every language id is accepted: bundles hold one language.
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer, DWORD size,
                     va_list* arguments);
