// Expands the two-character "$" placeholders of a banner, footer or notification template with values of one
// message: $V virus name, $S sender, $Y body excerpt, $R recipients, $B subject, $F file name, $Z size, $C dollar
// counter, $D date, $T time, $N rule name, $W work path, $M and $O administrator address and domain, $A stripped
// attachment names. Only codes named in the allowed set are expanded, and only where they stand in the template:
// a value put in is never searched again, so mail-supplied text (a sender, a subject, a body) cannot pull other
// values (the recipient list, say) into the result.
//
// One object per rule: the rule name, work path and system administrator are set once; every other value is
// worked out afresh by each ReplaceValues call. Not for use by two threads at once.
#pragma once

#include "family/bytebuf/BufferEx.h"
#include "platform/afx/CString.h"

class CMimeLetter2;

class CReplaceDollars {
 public:
  CReplaceDollars() = default;
  CReplaceDollars(const CReplaceDollars&) = default;
  CReplaceDollars& operator=(const CReplaceDollars&) = default;
  virtual ~CReplaceDollars() = default;

  // Empties the per-message values; the rule name, work path and system administrator stay.
  void Reset();
  void SetRuleName(CStringW name) { m_RuleName = name; }
  void SetWorkPath(CStringW path) { m_WorkPath = path; }
  void SetSystemAdmin(CStringW address) { m_SystemAdmin = address; }

  // The template with every allowed code expanded; `allowed` lists codes, e.g. L"$F$R$S". A null message
  // gives empty message values.
  CStringW ReplaceValues(CMimeLetter2* message, CStringW text, CStringW allowed);

 private:
  CStringW ValueOf(wchar_t code, CMimeLetter2* message);
  void ReadDateAndTime();
  CStringW Recipients(CMimeLetter2* message) const;
  CStringW Size(CMimeLetter2* message) const;
  CStringW StrippedNames(CMimeLetter2* message) const;
  void ReadBodyExcerpt(CMimeLetter2* message);
  CBufferEx<char> GetCurrentDomainAdminAddress(CMimeLetter2* message, int domainOnly) const;

  CStringW m_WorkPath;
  CStringW m_FileName;
  CStringW m_Sender;
  CStringW m_Recipients;
  CStringW m_Date;
  CStringW m_Time;
  CStringW m_Subject;
  CStringW m_Size;
  CStringW m_RuleName;
  CBufferEx<char> m_BodyExcerpt;  // UTF-8
  CStringW m_VirusName;
  CStringW m_SystemAdmin;
};
