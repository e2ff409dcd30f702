// The exception the message model throws to its callers: an error code and a message text. Thrown and caught by
// value, like every exception of the class library here.
#pragma once

#include "platform/afx/CException.h"
#include "platform/afx/CString.h"

class CZmlException : public CException {
  DECLARE_DYNAMIC(CZmlException)

 public:
  // A new exception holding both; the caller throws it.
  static CZmlException CreateMsgException(int code, const CStringW& message);

  CZmlException(const CZmlException& other);
  CZmlException& operator=(const CZmlException& other);
  ~CZmlException() override;

  // FALSE when the code is negative (a default-constructed exception); else the text, cut to `max` characters.
  BOOL GetErrorMessage(LPTSTR buffer, UINT max, UINT* helpContext = nullptr) const override;
  CStringW GetErrorMessage() const { return m_strMessage; }
  int GetCode() const { return m_nCode; }

 protected:
  CZmlException();
  CZmlException(int code, const CStringW& message);

 private:
  int m_nCode;
  CStringW m_strMessage;
};
