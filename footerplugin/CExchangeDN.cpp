// Parts of an Exchange-style distinguished name.
#include "footerplugin/CExchangeDN.h"

#include <cwchar>

namespace {

// The value that starts at `start`: up to the next '/' or the end.
CString ValueFrom(const CString& dn, int start) {
  // A value with no following '/' runs to the end of the text.
  const int slash = dn.Find(L'/', start);
  return slash < 0 ? dn.Mid(start) : dn.Mid(start, slash - start);
}

}  // namespace

CExchangeDN::CExchangeDN(const CString& dn)
    : m_strOrganisation(FirstValue(dn, L"/O=", L"/o=")),
      m_strOrgUnit(FirstValue(dn, L"/OU=", L"/ou=")),
      m_strCommonName(LastValue(dn, L"/CN=", L"/cn=")) {}

// The upper tag is searched across the whole text first, and the lower tag only when no upper one
// exists, so "/o=A/O=B" yields B.
CString CExchangeDN::FirstValue(const CString& dn, const wchar_t* upperTag, const wchar_t* lowerTag) {
  int at = dn.Find(upperTag);
  const wchar_t* tag = upperTag;
  if (at < 0) {
    at = dn.Find(lowerTag);
    tag = lowerTag;
  }
  if (at < 0) return CString();
  return ValueFrom(dn, at + static_cast<int>(std::wcslen(tag)));
}

// Cuts the text after each tag found until none remain, so the value after the last tag wins:
// "/o=Org/cn=Recipients/cn=jdoe" yields jdoe.
CString CExchangeDN::LastValue(const CString& dn, const wchar_t* upperTag, const wchar_t* lowerTag) {
  CString rest = dn;
  bool found = false;
  for (;;) {
    int at = rest.Find(upperTag);
    const wchar_t* tag = upperTag;
    if (at < 0) {
      at = rest.Find(lowerTag);
      tag = lowerTag;
    }
    if (at < 0) break;
    rest = rest.Mid(at + static_cast<int>(std::wcslen(tag)));
    found = true;
  }
  return found ? ValueFrom(rest, 0) : CString();
}
