// The class library's exception root and its argument-free members. Exceptions are thrown and caught by
// value here (catch `const CException&`); Delete stays for code written for heap-allocated exceptions.
#pragma once

#include "platform/afx/CObject.h"

class CException : public CObject {
  DECLARE_DYNAMIC(CException)

 public:
  explicit CException(BOOL bAutoDelete = TRUE);
  CException(const CException& other);
  CException& operator=(const CException& other);
  ~CException() override;

  // Copies the text of the error, cut to nMaxError characters with the terminator; FALSE (and an empty
  // buffer) when there is no text.
  virtual BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const;
  // Nothing to free: the exception lives in the catch clause.
  void Delete() const;

  BOOL m_bAutoDelete;

 protected:
  // Shared by the derived classes: copies `text` as GetErrorMessage promises. TRUE when nMaxError > 0.
  static BOOL CopyErrorText(const wchar_t* text, LPTSTR lpszError, UINT nMaxError);
};

class CMemoryException : public CException {
  DECLARE_DYNAMIC(CMemoryException)

 public:
  CMemoryException();
  BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;
};

class CNotSupportedException : public CException {
  DECLARE_DYNAMIC(CNotSupportedException)

 public:
  CNotSupportedException();
  BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;
};

// Thrown for a bad argument, and in place of the debug assertion of the original library wherever going on
// would read or write outside an object (an out-of-range collection index, for one).
class CInvalidArgException : public CException {
  DECLARE_DYNAMIC(CInvalidArgException)

 public:
  CInvalidArgException();
  BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;
};

[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowNotSupportedException();
[[noreturn]] void AfxThrowInvalidArgException();
