// Merging polled console log lines.
#include "monitor/CConsoleLogData.h"

#include <cwchar>

namespace {

// The line's leading decimal number; a line without one counts as 0.
int LineNumber(const CString& line) { return static_cast<int>(std::wcstol(line.GetString(), nullptr, 10)); }

// Everything after the first ';', which may itself hold further ';'. A line without ';' gives
// empty text.
CString LineText(const CString& line) {
  int separator = line.Find(L';');
  return separator < 0 ? CString() : line.Mid(separator + 1);
}

}  // namespace

CConsoleLogData::CConsoleLogData() = default;

// Copies through operator=, which copies the lines one by one, the last number and the flag.
CConsoleLogData::CConsoleLogData(const CConsoleLogData& other) : CStringList() { *this = other; }

CConsoleLogData& CConsoleLogData::operator=(const CConsoleLogData& other) {
  if (this == &other) return *this;
  RemoveAll();
  for (POSITION pos = other.GetHeadPosition(); pos != nullptr;) AddTail(other.GetNext(pos));
  m_nLastNumber = other.m_nLastNumber;
  m_bNewLines = other.m_bNewLines;
  return *this;
}

CConsoleLogData::~CConsoleLogData() = default;

void CConsoleLogData::Merge(const CStringList* lines, int clear) {
  if (lines == nullptr) return;
  if (clear) RemoveAll();
  const int before = m_nLastNumber;
  int last = 0;
  bool appended = false;
  for (POSITION pos = lines->GetHeadPosition(); pos != nullptr;) {
    const CString& line = lines->GetNext(pos);
    last = LineNumber(line);
    if (last > before) {
      AddTail(LineText(line));
      appended = true;
    }
  }
  while (GetCount() > kMaxLines) RemoveHead();
  m_nLastNumber = last < before ? -1 : last;
  if (appended) m_bNewLines = 1;
}

int CConsoleLogData::TakeNewLinesFlag() {
  int flag = m_bNewLines;
  m_bNewLines = 0;
  return flag;
}

void CConsoleLogData::Reset() {
  RemoveAll();
  m_nLastNumber = -1;
  m_bNewLines = 0;
}
