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

CString DottedPrefix(const std::array<BYTE, 4>& fields, int typed) {
  // Only trailing zero fields shorten the entry; a zero before a typed field is part of the address.
  int count = typed < 0 ? 0 : (typed > 4 ? 4 : typed);
  while (count > 0 && fields[count - 1] == 0) --count;
  CString address;
  for (int i = 0; i < count; ++i) address.AppendFormat(i == 0 ? L"%d" : L".%d", fields[i]);
  return address;
}
