// The message model's exception; see CZmlException.h.
#include "mimeletter/CZmlException.h"

IMPLEMENT_DYNAMIC(CZmlException, CException)

CZmlException::CZmlException() : m_nCode(-1) {}

CZmlException::CZmlException(int code, const CStringW& message) : m_nCode(code), m_strMessage(message) {}

// The copy takes the base exception's state along with the code and the text, so a copy thrown or
// caught by value reports the same error as the one it was made from.
CZmlException::CZmlException(const CZmlException& other)
    : CException(other), m_nCode(other.m_nCode), m_strMessage(other.m_strMessage) {}

CZmlException& CZmlException::operator=(const CZmlException& other) {
  CException::operator=(other);
  m_nCode = other.m_nCode;
  m_strMessage = other.m_strMessage;
  return *this;
}

CZmlException::~CZmlException() = default;

CZmlException CZmlException::CreateMsgException(int code, const CStringW& message) {
  return CZmlException(code, message);
}

// A negative code, such as the -1 the default constructor sets, means there is no message: the
// result is FALSE and the buffer is left untouched. The help context is never filled in.
BOOL CZmlException::GetErrorMessage(LPTSTR buffer, UINT max, UINT* /*helpContext*/) const {
  if (m_nCode < 0) return FALSE;
  return CopyErrorText(m_strMessage.GetString(), buffer, max);
}
