// Directory query tables as rows of cells (the footer rule's server and attribute tables, the accounts
// page's directory queries), and what their pages do with them that needs no window: the stored lists with
// their row prefixes, query files (one row a line, cells joined by "@@@") parsed and formatted, the import
// log's text, and which imported rows go into a table. A server row has two cells (server, query), an
// attribute row three (attribute, tag, default value).
#pragma once

#include <map>
#include <vector>

#include "platform/afx/CString.h"

namespace queryrows {

using Row = std::vector<CString>;

constexpr int kServerColumns = 2;
constexpr int kAttributeColumns = 3;
constexpr int kMaxRows = 32;
constexpr int kMaxCell = 200;

// The cell trimmed of CR, LF, tab and blank at both ends and cut to 200 characters.
CString CleanCell(const CString& cell);

// The values to store: per row r (from 1) "%02d:01:" + first cell, "%02d:02:" + second, ...; cells
// cleaned. Attribute rows whose tag (compared exactly) an earlier row had are skipped, and the rows after
// them numbered without a gap. Empty cells are stored as they are.
std::vector<CString> StoredList(const std::vector<Row>& rows, int columns);
// The rows of a list as the record loads it (cells without prefixes); a short last row is padded.
std::vector<Row> RowsOf(const std::vector<CString>& list, int columns);

// A query file's text: one line "cell@@@cell\r\n" per row, cells cleaned; a row of empty cells is left out.
CString FormatFile(const std::vector<Row>& rows, int columns);

struct ParsedFile {
  std::vector<Row> rows;              // the lines in the right format, in order
  std::map<long, CString> badLines;   // line number (from 1, empty lines not counted) -> line as read
  bool limitReached = false;          // reading stopped at the 32nd good line
};
// Lines cut at CR and LF, empty ones skipped. A server line needs "@@@" with a non-empty server before it
// and a non-empty query after it; an attribute line two "@@@" with a non-empty attribute and tag (the
// default may be empty). Cells are cleaned. Reading stops once 32 lines were good.
ParsedFile ParseFile(const CString& text, int columns);
// The import log after its byte-order mark: "%ld, %s\r\n" per bad line, in line order.
CString LogText(const std::map<long, CString>& badLines);

// The rows of an import that go into the table, in order; none leaves the table as it is, any replace its
// rows. Server rows are kept when their server is one of the configured names (compared exactly). An
// attribute row's tag (compared without case) is tested against the table as it stands when the row is
// read: its rows before the import (`table`) until the first row is kept, then the rows kept since; a
// tag found there drops the row. `dropped` counts the rows not kept.
std::vector<Row> RowsToImport(const std::vector<Row>& parsed, int columns, const std::vector<CString>& serverNames,
                              int& dropped, const std::vector<Row>& table = {});

}  // namespace queryrows
