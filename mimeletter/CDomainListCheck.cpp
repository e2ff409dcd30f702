// Domain tests on mail addresses.
#include "mimeletter/CDomainListCheck.h"

CBufferEx<char> CDomainListCheck::GetDomainPart(const CBufferEx<char>& address) {
  const int length = address.GetLength();
  const char* data = address.GetData();
  for (int i = length - 1; i >= 0; --i) {
    if (data[i] == '@') return CBufferEx<char>(data + i + 1, length - i - 1);
  }
  return address;
}

BOOL CDomainListCheck::IsDomainPresent(const CBufferEx<char>& domain, const CBufferEx<char>& listed) {
  CBufferEx<char> candidate = GetDomainPart(domain);
  CBufferEx<char> entry(listed);
  candidate.Trim();
  entry.Trim();
  candidate.TrimRight('>');
  candidate.MakeLower();
  entry.MakeLower();
  if (entry.IsEmpty() || candidate.GetLength() < entry.GetLength()) return FALSE;
  if (candidate == entry) return TRUE;
  // The leading dot means only whole labels match: "mail.example.org" ends with ".example.org",
  // but "badexample.org" does not.
  CBufferEx<char> suffix(".");
  suffix.Append(entry);
  return candidate.Right(suffix.GetLength()) == suffix ? TRUE : FALSE;
}
