// One allow or deny entry as the settings pages keep and archive it: its action, two texts, when it
// expires and that date's text, with the display texts of the actions loaded from the settings library's
// string table.
#pragma once

#include <cstdint>

#include "platform/afx/CArchive.h"
#include "platform/afx/CObject.h"
#include "platform/afx/CRuntimeClass.h"
#include "platform/afx/CString.h"

class CAllowDenyEntry : public CObject {
  DECLARE_SERIAL(CAllowDenyEntry)

 public:
  enum Action : uint16_t { ACTION_ALLOW = 0, ACTION_DENY = 1, ACTION_TARPIT = 2 };

  CAllowDenyEntry();

  // Stored in this order: the action (16 bits), the first text, the expiry as two 32-bit words (low word
  // first), the expiry text, the second text; each text length-prefixed UTF-16. Loading reads the same.
  void Serialize(CArchive& ar) override;

  // The expiry text "day:month:year" of the date (a time value in seconds, shown in local time); each
  // field -1 when `never` is set or the date has no calendar day.
  void SetExpiryText(int64_t date, bool never);

  uint16_t m_nAction = ACTION_DENY;
  CString m_strFirst;
  CString m_strSecond;
  int64_t m_expiry = 0;
  CString m_strExpiry;

  // "Allow", "Deny", "Tarpit", "Never Expire" (strings 1338 to 1341).
  CString m_strAllow;
  CString m_strDeny;
  CString m_strTarpit;
  CString m_strNeverExpire;
};
