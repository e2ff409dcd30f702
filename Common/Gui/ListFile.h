// List-file functions: the settings pages import lists of entries from text files (UTF-16 with its byte-order
// mark, or 8-bit text) and split their lines at semicolons. No state; the results belong to the caller.
#pragma once

#include <string_view>

#include "family/bytebuf/BufferEx.h"
#include "platform/afx/CString.h"
#include "platform/win/WinTypes.h"

// TRUE when the file opens and its first two bytes are FF FE (the UTF-16LE byte-order mark).
BOOL IsUnicodeFile(LPCTSTR path);
// The running program's folder with its trailing '/' (the whole path when it holds none).
CString GetModuleFolder();
// The UTF-16LE text after the byte-order mark; an odd last byte is dropped, a lone surrogate reads as
// U+FFFD; empty when the file cannot be read.
CString ReadUnicodeFile(LPCTSTR path);
// The text ReadUnicodeFile gives for a file of these bytes.
CString UnicodeFileText(std::string_view bytes);
// The file's bytes; empty when nothing could be read.
CBufferEx<char> ReadFileToBuffer(LPCTSTR path);
// These read only regular files, through textfile::ReadBytes (family/kyr/TextFile.h): a FIFO or a device at
// the name reads as a file that cannot be read, at once.
// Stores the 0-based positions of the first n ';' of the text in positions[0..n-1]; TRUE only when the text
// holds exactly n of them.
BOOL FindSemicolons(const CString& text, int* positions, int n);
