// An address entry's text read as an IP address.
#include "monitor/connections/DottedAddress.h"

#include <cwchar>

bool OnlyDigitsAndDots(const CString& text) { return text.SpanIncluding(L"0123456789.").GetLength() == text.GetLength(); }

std::array<BYTE, 4> DottedFields(const CString& text) {
  // Every dot ends a field, so "10..5" keeps its empty second field as 0.
  std::array<BYTE, 4> fields = {0, 0, 0, 0};
  int start = 0;
  for (BYTE& field : fields) {
    if (start > text.GetLength()) break;
    int dot = text.Find(L'.', start);
    if (dot < 0) dot = text.GetLength();
    field = static_cast<BYTE>(std::wcstol(text.Mid(start, dot - start), nullptr, 10) & 0xFF);
    start = dot + 1;
  }
  return fields;
}
