// The console's view of one log object.
#include "family/ordalogging/CLogInfo.h"

#include "platform/afx/CArchive.h"

// Registers CLogInfo for archive reading and writing at schema 1.
IMPLEMENT_SERIAL(CLogInfo, CObject, 1)

CLogInfo::CLogInfo(int mask, int enable, const CString& name) : m_nMask(mask), m_nEnable(enable), m_strName(name) {}

CLogInfo::~CLogInfo() = default;

void CLogInfo::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // The ints go out as LONG, so loading must read LONGs back in exactly this order: mask,
    // enable, name.
    ar << static_cast<LONG>(m_nMask) << static_cast<LONG>(m_nEnable) << m_strName;
  } else {
    // Read into locals first, so an exception mid-read leaves every member unchanged.
    LONG mask = 0;
    LONG enable = 0;
    CString name;
    ar >> mask >> enable >> name;
    m_nMask = mask;
    m_nEnable = enable;
    m_strName = name;
  }
}
