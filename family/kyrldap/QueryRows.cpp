// Query table rows: stored lists, query files and the rows an import keeps.
#include "family/kyrldap/QueryRows.h"

#include <algorithm>

namespace queryrows {

namespace {

// Cells are split at this exact three-character text; a lone "@" or "@@" stays inside a cell.
constexpr const wchar_t* kSeparator = L"@@@";
// Must equal the character count of kSeparator, since SplitLine steps past each match by this
// much.
constexpr int kSeparatorLength = 3;

// The cleaned cells of a line: the text split at the first (columns - 1) separators; empty when the line
// has fewer.
bool SplitLine(const CString& line, int columns, Row& cells) {
  cells.clear();
  int start = 0;
  // Only columns - 1 separators are looked for, so the last cell takes the rest of the line, later
  // separators included: "b@@@q@@@r" with 2 columns gives "b" and "q@@@r".
  for (int c = 0; c < columns - 1; ++c) {
    const int at = line.Find(kSeparator, start);
    // The caller skips the line on false, so whatever cells were pushed so far go unused.
    if (at < 0) return false;
    cells.push_back(CleanCell(line.Mid(start, at - start)));
    start = at + kSeparatorLength;
  }
  cells.push_back(CleanCell(line.Mid(start)));
  return true;
}

// A server line needs both its cells, an attribute line its attribute and tag.
bool GoodLine(const Row& cells) { return !cells[0].IsEmpty() && !cells[1].IsEmpty(); }

}  // namespace

CString CleanCell(const CString& cell) {
  CString text = cell;
  text.Trim(L"\r\n\t ");
  // The cut comes after the trim, so a 201-character cell loses its last character even when that
  // character is not blank.
  return text.GetLength() > kMaxCell ? text.Left(kMaxCell) : text;
}

std::vector<CString> StoredList(const std::vector<Row>& rows, int columns) {
  std::vector<CString> list;
  std::vector<CString> tags;
  int number = 0;
  for (const Row& row : rows) {
    Row cells;
    // Missing cells become empty and cells past `columns` are ignored, so every row yields exactly
    // `columns` values.
    for (int c = 0; c < columns; ++c) cells.push_back(CleanCell(c < static_cast<int>(row.size()) ? row[c] : CString()));
    if (columns == kAttributeColumns) {
      // The tag is compared after cleaning and exactly, so " T1 " repeats "T1" but "t1" does not.
      if (std::find(tags.begin(), tags.end(), cells[1]) != tags.end()) continue;
      tags.push_back(cells[1]);
    }
    // Counts stored rows only, which is why a skipped row leaves no gap in the numbering.
    ++number;
    for (int c = 0; c < columns; ++c) {
      CString value;
      // The second row's third cell "x" becomes "02:03:x"; from row 100 on, %02d gives three
      // digits.
      value.Format(L"%02d:%02d:%s", number, c + 1, cells[c].GetString());
      list.push_back(value);
    }
  }
  return list;
}

std::vector<Row> RowsOf(const std::vector<CString>& list, int columns) {
  std::vector<Row> rows;
  // Steps one row of `columns` values at a time, so `columns` must be at least 1; with 0, `i`
  // would never advance.
  for (size_t i = 0; i < list.size(); i += static_cast<size_t>(columns)) {
    Row row;
    for (int c = 0; c < columns; ++c) row.push_back(i + c < list.size() ? list[i + c] : CString());
    rows.push_back(row);
  }
  return rows;
}

CString FormatFile(const std::vector<Row>& rows, int columns) {
  CString text;
  for (const Row& row : rows) {
    CString line;
    bool empty = true;
    for (int c = 0; c < columns; ++c) {
      const CString cell = CleanCell(c < static_cast<int>(row.size()) ? row[c] : CString());
      // Stays true only while every cleaned cell is empty, so a row with one filled cell is
      // written with its separators, as in "@@@q".
      empty = empty && cell.IsEmpty();
      if (c > 0) line += kSeparator;
      line += cell;
    }
    if (!empty) text += line + L"\r\n";
  }
  return text;
}

ParsedFile ParseFile(const CString& text, int columns) {
  ParsedFile parsed;
  long number = 0;
  int position = 0;
  // Tokenize treats CR and LF each as a delimiter and skips runs of them, so empty lines never
  // reach the body and take no number; position turns negative at the end of the text.
  for (CString line = text.Tokenize(L"\r\n", position); position >= 0 && !parsed.limitReached;
       line = text.Tokenize(L"\r\n", position)) {
    // Each line is logged as bad first and taken out of the log once it passes, so the numbers
    // count every non-empty line, good or bad.
    parsed.badLines[++number] = line;
    Row cells;
    CString trimmed = line;
    trimmed.Trim(L"\r\n\t ");
    if (!SplitLine(trimmed, columns, cells) || !GoodLine(cells)) continue;
    parsed.badLines.erase(number);
    parsed.rows.push_back(cells);
    // Checked after each good line, so the loop ends before any later line is numbered or logged.
    parsed.limitReached = static_cast<int>(parsed.rows.size()) >= kMaxRows;
  }
  return parsed;
}

CString LogText(const std::map<long, CString>& badLines) {
  CString text;
  // The map is ordered by line number, so the log lists lines in ascending order.
  for (const auto& [number, line] : badLines) text.AppendFormat(L"%ld, %s\r\n", number, line.GetString());
  return text;
}

std::vector<Row> RowsToImport(const std::vector<Row>& parsed, int columns, const std::vector<CString>& serverNames,
                              int& dropped, const std::vector<Row>& table) {
  dropped = 0;
  std::vector<Row> kept;
  for (const Row& row : parsed) {
    bool keep;
    if (columns == kServerColumns) {
      // Exact match: with names "corp" and "branch", "Corp" is dropped, and "corp" is kept every
      // time it appears.
      keep = std::find(serverNames.begin(), serverNames.end(), row[0]) != serverNames.end();
    } else {
      // Table rows carry "mail"/"EMAIL" and "ou"/"UNIT", and the file has tags Email, T1, UNIT and
      // t1. "Email" is tested against the table and dropped. "T1" is kept, so `kept` replaces the
      // table. "UNIT" then only meets "T1" and is kept, and "t1" meets "T1" and is dropped, so
      // `dropped` is 2.
      const std::vector<Row>& standing = kept.empty() ? table : kept;
      // Short rows are passed over. The stored tag is cleaned because table rows may hold blanks
      // such as " EMAIL ", while parsed cells are already clean.
      keep = std::none_of(standing.begin(), standing.end(),
                          [&](const Row& k) { return k.size() > 1 && CleanCell(k[1]).CompareNoCase(row[1]) == 0; });
    }
    if (keep) {
      kept.push_back(row);
    } else {
      ++dropped;
    }
  }
  return kept;
}

}  // namespace queryrows
