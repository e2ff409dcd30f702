// The exception of archive (serialisation) operations.
#pragma once

#include "platform/afx/CException.h"
#include "platform/afx/CString.h"

class CArchiveException : public CException {
  DECLARE_DYNAMIC(CArchiveException)

 public:
  enum {
    none,
    genericException,
    readOnly,    // a write to a loading archive
    endOfFile,   // the data ended inside a value
    writeOnly,   // a read from a storing archive
    badIndex,    // an object or class reference that the archive never defined
    badClass,    // an object of an unknown, unexpected or uncreatable class
    badSchema,   // a class stored under another schema
    bufferFull
  };

  explicit CArchiveException(int cause = none, LPCTSTR lpszArchiveName = nullptr);

  BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;

  int m_cause;
  CString m_strFileName;
};

[[noreturn]] void AfxThrowArchiveException(int cause, LPCTSTR lpszArchiveName = nullptr);
