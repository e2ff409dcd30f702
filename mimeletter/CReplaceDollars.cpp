// Placeholder expansion over one template pass.
#include "mimeletter/CReplaceDollars.h"

#include "family/bytebuf/TextConvert.h"
#include "family/headerdocreader/CRecipient.h"
#include "family/qelplatform/CharacterEncoding.h"
#include "mimeletter/CAttachment.h"
#include "mimeletter/CDomainListCheck.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/CPropertyDataStore.h"
#include "platform/afx/CFile.h"
#include "platform/afx/COleDateTime.h"
#include "platform/win/Utf8.h"

#include <cwchar>

namespace {

// Upper bound, in bytes, of the one read of the body file; a leading byte-order mark counts within
// it.
constexpr int kExcerptBytes = 10240;
constexpr DWORD kNoUserOverride = 0x80000000u;
constexpr DWORD kUserDefaultLocale = 0x400;

CStringW Widen(const CBufferEx<char>& text) { return CStringW(A2WEX(text).GetData()); }

// Looks for the dollar sign followed by the code, so `allowed` must spell codes with their dollar
// sign: L"$F" allows F, while L"F" alone allows nothing.
bool Contains(const CStringW& text, wchar_t code) {
  const wchar_t placeholder[] = {L'$', code, 0};
  return text.Find(placeholder) >= 0;
}

// The zero test is needed because wcschr also finds the terminating null of the code list.
bool IsCode(wchar_t ch) { return ch != 0 && wcschr(L"VSYRBFZCDTNWMOA", ch) != nullptr; }

// Only '/' separates: "dir/part1--A" gives "part1--A", and a path without '/' comes back whole.
CStringW FileNameOf(const CStringW& path) {
  const int slash = path.ReverseFind(L'/');
  return slash < 0 ? path : path.Mid(slash + 1);
}

}  // namespace

void CReplaceDollars::Reset() {
  m_FileName.Empty();
  m_Sender.Empty();
  m_Recipients.Empty();
  m_Date.Empty();
  m_Time.Empty();
  m_Subject.Empty();
  m_Size.Empty();
  m_BodyExcerpt = CBufferEx<char>();
  m_VirusName.Empty();
}

CStringW CReplaceDollars::ReplaceValues(CMimeLetter2* message, CStringW text, CStringW allowed) {
  Reset();
  // Date and time come from one clock reading taken before the pass, so several $D and $T in one
  // template agree.
  if (Contains(allowed, L'D') || Contains(allowed, L'T')) ReadDateAndTime();
  // One pass over the template: values are inserted as they are, never scanned for codes.
  CStringW result;
  const int length = text.GetLength();
  for (int i = 0; i < length; ++i) {
    const wchar_t ch = text[i];
    // A '$' that ends the text, or is followed by a character that is not a code or not allowed,
    // is copied as it is: with allowed L"$F", "$$F" gives "$" followed by the file name.
    if (ch == L'$' && i + 1 < length && IsCode(text[i + 1]) && Contains(allowed, text[i + 1])) {
      result.Append(ValueOf(text[i + 1], message));
      ++i;
    } else {
      result.AppendChar(ch);
    }
  }
  return result;
}

// Codes of the first switch need no message ($A checks for null itself), so they expand even for a
// null message; every later code gives an empty text when the message is null.
CStringW CReplaceDollars::ValueOf(wchar_t code, CMimeLetter2* message) {
  switch (code) {
    case L'N': return m_RuleName;
    case L'W': return m_WorkPath;
    case L'D': return m_Date;
    case L'T': return m_Time;
    case L'A': return StrippedNames(message);
    case L'M': return Widen(GetCurrentDomainAdminAddress(message, 0));
    case L'O': return Widen(GetCurrentDomainAdminAddress(message, 1));
    default: break;
  }
  if (message == nullptr) return CStringW();
  switch (code) {
    case L'V': {
      CString name;
      // An absent key leaves the empty default, so $V then expands to nothing.
      ReadDataStoreString(message->GetDataStore(), L"Durn Dollar Virus Name", name, L"");
      return m_VirusName = name;
    }
    case L'S': return m_Sender = CStringW(message->GetSenderAddress().GetData());
    case L'Y':
      ReadBodyExcerpt(message);
      // Reset emptied m_BodyExcerpt, so a message without a readable body part gives an empty
      // excerpt.
      return CStringW(amwin::FromUtf8(m_BodyExcerpt.View()).c_str());
    case L'R': return m_Recipients = Recipients(message);
    case L'B': {
      m_Subject = CStringW(message->GetDecodedSubjectForDisplay().GetData());
      if (m_Subject.IsEmpty()) m_Subject = L"<No Subject>";
      return m_Subject;
    }
    case L'F': return m_FileName = FileNameOf(message->GetMessageFileName());
    case L'Z': return m_Size = Size(message);
    case L'C': {
      CStringW counter;
      counter.Format(L"%d", message->GetDollarCounter());
      return counter;
    }
    default: return CStringW();
  }
}

void CReplaceDollars::ReadDateAndTime() {
  const COleDateTime now = COleDateTime::GetCurrentTime();
  // An invalid date formats as "Invalid DateTime", which is the text both placeholders then show.
  m_Date = now.Format(kNoUserOverride | VAR_DATEVALUEONLY, kUserDefaultLocale);
  m_Time = now.Format(kNoUserOverride | VAR_TIMEVALUEONLY, kUserDefaultLocale);
}

CStringW CReplaceDollars::Recipients(CMimeLetter2* message) const {
  CStringW joined;
  CRecipient recipient;
  // Indexes run from 0 until GetToRecip returns 0; two recipients give "a@x; b@y".
  for (int index = 0; message->GetToRecip(index, recipient) != 0; ++index) {
    if (index > 0) joined.Append(L"; ");
    joined.Append(Widen(recipient.GetAddress()));
  }
  return joined;
}

CStringW CReplaceDollars::Size(CMimeLetter2* message) const {
  // Whole kilobytes, rounded down and at least 1: 500 bytes give "1k", 5000 bytes give "4k".
  DWORD kilobytes = message->GetMessageSize() / 1024;
  if (kilobytes == 0) kilobytes = 1;
  CStringW size;
  size.Format(L"%dk", static_cast<int>(kilobytes));
  return size;
}

CStringW CReplaceDollars::StrippedNames(CMimeLetter2* message) const {
  CStringW joined;
  if (message == nullptr) return joined;
  CStringList names;
  // The return value is not checked: a read that fails partway still leaves the names gathered
  // before it, and those are joined.
  ReadDataStoreStringList(message->GetDataStore(), L"StrippedAttachmentName", names);
  for (POSITION pos = names.GetHeadPosition(); pos != nullptr;) {
    if (!joined.IsEmpty()) joined.Append(L"\r\n");
    joined.Append(names.GetNext(pos));
  }
  return joined;
}

namespace {
// The length of `text` without a character that the end cuts short.
int WholeUtf8Length(const char* text, int length) {
  int start = length;
  // Back over continuation bytes (at most three) to the lead byte of the last character.
  while (start > 0 && length - start < 4 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
  // With no lead byte within reach (an empty text, or continuation bytes only) the length stays as
  // given.
  if (start == 0) return length;
  const auto lead = static_cast<unsigned char>(text[start - 1]);
  // Lead bytes from 0xF0 start four-byte characters, from 0xE0 three, from 0xC0 two; any other
  // byte stands alone.
  const int need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  // Example: a text ending in E2 82, the first two of three bytes, steps back over 82 to E2, needs
  // 3 bytes but has 2, and so loses both; a complete last character keeps the full length.
  return length - (start - 1) < need ? start - 1 : length;
}
}  // namespace

// The first body-text part's file: "part1--A" when the tree has one, else "part1".
void CReplaceDollars::ReadBodyExcerpt(CMimeLetter2* message) {
  IAttachment* head = message->GetAttachmentHead();
  if (head == nullptr) return;
  CStringW wanted = L"part1";
  // The first pass only picks the name, so "part1--A" wins wherever it stands in the list.
  for (IAttachment* part = head; part != nullptr; part = part->GetNextAttachment()) {
    if (part->IsType(attflag::kBodyText) && FileNameOf(part->GetFullPath()) == L"part1--A") wanted = L"part1--A";
  }
  for (IAttachment* part = head; part != nullptr; part = part->GetNextAttachment()) {
    if (!part->IsType(attflag::kBodyText) || FileNameOf(part->GetFullPath()) != wanted) continue;
    CFile file;
    // Only the first body-text part with the chosen name is read; if it cannot be opened, the
    // excerpt stays empty.
    if (!file.Open(part->GetFullPath(), CFile::modeRead | CFile::shareDenyNone)) return;
    char bytes[kExcerptBytes];
    const UINT got = file.Read(bytes, kExcerptBytes);
    // A byte-order mark is skipped. Only a buffer filled to kExcerptBytes can have been cut short,
    // so only then is its end trimmed to whole characters.
    const size_t mark = CharacterEncoding::hasUTF8ByteOrderMark(bytes, got) ? CharacterEncoding::UTF8ByteOrderMarkLen : 0;
    // The cut may fall inside a character: its first bytes would turn into a replacement character.
    const int length = got == static_cast<UINT>(kExcerptBytes)
                           ? WholeUtf8Length(bytes + mark, static_cast<int>(got - mark))
                           : static_cast<int>(got - mark);
    m_BodyExcerpt = CBufferEx<char>(bytes + mark, length);
    return;
  }
}

// No per-domain administrator list is kept, so the system administrator answers for every domain.
CBufferEx<char> CReplaceDollars::GetCurrentDomainAdminAddress(CMimeLetter2*, int domainOnly) const {
  // With domainOnly 0 the whole administrator address is returned; otherwise its domain part, less
  // a trailing '>' such as an address in angle brackets would leave.
  CBufferEx<char> admin = W2AEX(m_SystemAdmin.GetString());
  if (domainOnly == 0) return admin;
  CBufferEx<char> domain = CDomainListCheck::GetDomainPart(admin);
  if (domain.GetLength() > 0 && domain.GetData()[domain.GetLength() - 1] == '>') {
    domain = CBufferEx<char>(domain.GetData(), domain.GetLength() - 1);
  }
  return domain;
}
