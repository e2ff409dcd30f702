// Text files that the settings pages import and export: read whole in the encoding their byte-order mark
// names, written as UTF-16LE behind its mark. File errors are thrown as CFileException (by value), which the
// pages show with their cause and file name.
#pragma once

#include "platform/afx/CString.h"
#include "platform/win/WinTypes.h"

namespace textfile {

// The file's size in bytes.
ULONGLONG FileSize(LPCTSTR path);
// The whole file as text: UTF-16LE after FF FE; UTF-8 after EF BB BF when acceptUtf8Mark; otherwise every
// byte as Windows-1252 (a UTF-8 mark then reads as its three characters).
CString ReadText(LPCTSTR path, bool acceptUtf8Mark);
// Creates the file (emptying one that is there) and writes FF FE and the text as UTF-16LE.
void WriteUnicode(LPCTSTR path, const CString& text);

}  // namespace textfile
