// The archived allow/deny entry.
#include "monitor/connections/CAllowDenyEntry.h"

#include <ctime>

#include "Common/Gui/GuiResources.h"

// Schema 1 is written with each archived entry.
IMPLEMENT_SERIAL(CAllowDenyEntry, CObject, 1)

CAllowDenyEntry::CAllowDenyEntry()
    : m_strAllow(LoadResString(1338)),
      m_strDeny(LoadResString(1339)),
      m_strTarpit(LoadResString(1340)),
      m_strNeverExpire(LoadResString(1341)) {}

// Loading must read the fields in the order they are stored: action, first, the expiry's low and
// high 32 bits, the expiry text, and second. For example, an expiry of 0x100000002 is stored as 2
// and then 1.
void CAllowDenyEntry::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    const uint64_t bits = static_cast<uint64_t>(m_expiry);
    ar << static_cast<WORD>(m_nAction) << m_strFirst;
    ar << static_cast<DWORD>(bits & 0xFFFFFFFFu) << static_cast<DWORD>(bits >> 32);
    ar << m_strExpiry << m_strSecond;
  } else {
    WORD action = 0;
    DWORD low = 0;
    DWORD high = 0;
    ar >> action >> m_strFirst >> low >> high >> m_strExpiry >> m_strSecond;
    m_nAction = action;
    m_expiry = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
  }
}

// A "never" expiry, or a failed localtime_r, gives "-1:-1:-1". Otherwise the text is
// day:month:year without padding, so day 5 of month 3 gives "5:3:" followed by the year.
void CAllowDenyEntry::SetExpiryText(int64_t date, bool never) {
  int day = -1;
  int month = -1;
  int year = -1;
  struct tm local {};
  const time_t when = static_cast<time_t>(date);
  if (!never && localtime_r(&when, &local) != nullptr) {
    day = local.tm_mday;
    month = local.tm_mon + 1;
    year = local.tm_year + 1900;
  }
  m_strExpiry.Format(L"%d:%d:%d", day, month, year);
}
