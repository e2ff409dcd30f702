// The lines of a list-import file (blacklist, mail relays, remote users): UTF-16LE after its byte-order
// mark, else 8-bit text in the ANSI code page. Lines end at LF, a CR before it is dropped, and the last
// line needs no line end.
#pragma once

#include <vector>

#include "platform/afx/CString.h"
#include "platform/win/WinTypes.h"

// Every line of the file in order, empty ones included; empty when the file cannot be read or the name holds
// no regular file (the pages read through ReadImportText to say why).
std::vector<CString> ReadImportLines(LPCTSTR path);
// The lines of a text already read.
std::vector<CString> SplitImportLines(const CString& text);
// The whole text of a list-import file, read once through textfile::ReadBytes: throws CFileException when
// it cannot be read and textfile::ImportRefused when the name holds no regular file (a FIFO, a device).
CString ReadImportText(LPCTSTR path);
// The lines of a text in which every line ends (LF, or CR LF as SplitImportLines cuts them): text after the
// last line end is no line, and a text without one has none.
std::vector<CString> SplitEndedLines(const CString& text);
