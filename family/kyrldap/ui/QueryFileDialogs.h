// Query files of the directory query tables, as the pages that keep such tables import and export them: the
// file dialog, the 8 MB limit, the 32-row limit, the import log in the installation root with its summary,
// and file errors, each shown in a message box. The rows and cells are those of family/kyrldap/QueryRows.h.
#pragma once

#include <optional>
#include <vector>

#include "family/kyrldap/QueryRows.h"
#include "platform/afx/CString.h"

class CWnd;

namespace queryfiledialogs {

// What differs between the pages.
struct Texts {
  CString title;      // the file dialog's title
  CString filterName; // the text files' filter name ("Text Files (*.txt)")
  CString fileError;  // FormatMessage text of a file error: %1!d! the cause, %2 the file name
  CString logName;    // the import log's file name in the installation root
};

// Asks for a file and writes the rows into it (UTF-16LE behind its mark); nothing when cancelled.
void Export(CWnd* parent, const Texts& texts, const std::vector<queryrows::Row>& rows, int columns);
// Asks for a file and reads its lines: a file of 8 MB or more, a name that holds no regular file (a FIFO, a
// device), a file that cannot be read and a log that cannot be written end the import with their message
// (nullopt, as does Cancel); otherwise the limit
// message when reading stopped at 32 rows, the log of the bad lines written, the summary shown, and the
// parsed file given back.
std::optional<queryrows::ParsedFile> Import(CWnd* parent, const Texts& texts, int columns);

}  // namespace queryfiledialogs
