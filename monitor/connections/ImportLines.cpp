// Reading and cutting list-import files.
#include "monitor/connections/ImportLines.h"

#include <algorithm>
#include <string>

#include "Common/Gui/ListFile.h"
#include "family/kyr/TextFile.h"
#include "family/qelplatform/CharacterEncoding.h"
#include "platform/afx/CFileException.h"
#include "platform/win/CodePage.h"

// "a\r\nb\n" gives "a","b" and "a\n\nb" gives "a","","b". A final LF adds no empty line, because
// the loop ends at the text's end.
std::vector<CString> SplitImportLines(const CString& text) {
  std::vector<CString> lines;
  const std::wstring& all = text.GetStdString();
  lines.reserve(static_cast<size_t>(std::count(all.begin(), all.end(), L'\n')) + 1);
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find(L'\n', start);
    size_t next = end == std::wstring::npos ? all.size() : end + 1;
    if (end == std::wstring::npos) {
      end = all.size();
    }
    size_t stop = end;
    // Only a CR right before the LF, or at the very end, is dropped, so "a\rb" stays one line with
    // its CR.
    if (stop > start && all[stop - 1] == L'\r') {
      --stop;
    }
    lines.emplace_back(all.substr(start, stop - start));
    start = next;
  }
  return lines;
}

CString ReadImportText(LPCTSTR path) {
  const std::string bytes = textfile::ReadBytes(path);
  // A byte-order mark selects UnicodeFileText; any other bytes are read in the ANSI code page.
  if (CharacterEncoding::hasUNICODEByteOrderMark(bytes.data(), bytes.size())) {
    return UnicodeFileText(bytes);
  }
  return CString(amwin::NarrowToWide(bytes, CP_ACP));
}

std::vector<CString> ReadImportLines(LPCTSTR path) {
  // Either read failure gives an empty vector, just as an empty file does.
  try {
    return SplitImportLines(ReadImportText(path));
  } catch (const CFileException&) {
  } catch (const textfile::ImportRefused&) {
  }
  return {};
}

std::vector<CString> SplitEndedLines(const CString& text) {
  std::vector<CString> lines = SplitImportLines(text);
  // "a\nb" gives only "a", "a\n" gives "a", and "b" gives nothing.
  if (!lines.empty() && !text.GetStdString().ends_with(L'\n')) lines.pop_back();
  return lines;
}
