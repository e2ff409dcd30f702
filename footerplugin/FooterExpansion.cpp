// The footer text of one message, made from the administrator's template: its "@@@tag@@@" tags get the sender's
// directory values and its "$" codes the message's values, in one pass over the template, so that a value put in
// (a subject, a sender, a directory entry) is never read again for tags or codes. In an HTML footer every value
// from the message or the directory goes in HTML-escaped; the administrator's own text and defaults stay as
// written.
#include <cwchar>
#include <vector>

#include "family/qelplatform/Tracer.h"
#include "footerplugin/FootersPI.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/CReplaceDollars.h"

namespace {

const wchar_t kDollarCodes[] = L"$F$R$S$D$T$B$Z$N$V$C$M$O";

bool IsExpandedCode(wchar_t code) { return code != L'$' && code != L'\0' && std::wcschr(kDollarCodes, code) != nullptr; }

// The row whose "@@@tag@@@" stands at `at`, first in table order; null when none does.
const CFooter::DirectoryValue* TagAt(const CString& text, int at, const std::vector<CFooter::DirectoryValue>& rows,
                                     int& length) {
  if (text.Mid(at, 3) != L"@@@") return nullptr;
  for (const CFooter::DirectoryValue& row : rows) {
    const CString tag = L"@@@" + row.tag + L"@@@";
    if (text.Mid(at, tag.GetLength()) == tag) {
      length = tag.GetLength();
      return &row;
    }
  }
  return nullptr;
}

}  // namespace

CString FootersPI::ExpandFooterText(CMimeLetter2* message) {
  const CString footerTemplate = m_Footer.GetFooterTemplate();
  if (footerTemplate.IsEmpty()) return m_Footer.GetFooterText();
  const bool html = m_Footer.IsHTML() == 1;
  std::vector<CFooter::DirectoryValue> rows;
  if (m_Footer.IsLDAPEnabled()) {
    const CBufferEx<wchar_t> sender = message->GetSenderAddress();
    if (m_Footer.GetDirectoryValues(CString(sender.GetData(), sender.GetLength()), rows) == 0) {
      Tracer::TraceError("FillFooterTextWithLDAPData execute failed, please check your LDAP server setting!\n");
    }
  }
  CReplaceDollars dollars;
  dollars.SetRuleName(GetRuleName());
  dollars.SetSystemAdmin(LocalAdmin);
  CString text;
  const int length = footerTemplate.GetLength();
  for (int i = 0; i < length;) {
    int tagLength = 0;
    if (const CFooter::DirectoryValue* row = TagAt(footerTemplate, i, rows, tagLength)) {
      text += html && row->fromDirectory ? ReplaceSpecialChars(row->value) : row->value;
      i += tagLength;
    } else if (footerTemplate[i] == L'$' && i + 1 < length && IsExpandedCode(footerTemplate[i + 1])) {
      const CString value = dollars.ReplaceValues(message, footerTemplate.Mid(i, 2), kDollarCodes);
      text += html ? ReplaceSpecialChars(value) : value;
      i += 2;
    } else {
      text += footerTemplate[i++];
    }
  }
  return text;
}
