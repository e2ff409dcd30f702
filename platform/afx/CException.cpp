// CException and the exceptions that carry no data of their own.
#include "platform/afx/CException.h"

#include <cwchar>

// Base exception behaviour: GetErrorMessage gives an empty text and FALSE, while the memory,
// not-supported and invalid-argument exceptions return fixed texts through the shared
// CopyErrorText. The throw helpers create each by value with auto-delete set.
IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CException)

CException::CException(BOOL bAutoDelete) : m_bAutoDelete(bAutoDelete) {}

// Only the auto-delete flag is copied; the CObject base is default-constructed.
CException::CException(const CException& other) : CObject(), m_bAutoDelete(other.m_bAutoDelete) {}

CException& CException::operator=(const CException& other) {
  m_bAutoDelete = other.m_bAutoDelete;
  return *this;
}

CException::~CException() = default;

// The help context pointer is not written.
BOOL CException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT*) const {
  if (lpszError != nullptr && nMaxError > 0) {
    lpszError[0] = L'\0';
  }
  return FALSE;
}

void CException::Delete() const {}

BOOL CException::CopyErrorText(const wchar_t* text, LPTSTR lpszError, UINT nMaxError) {
  // A null or zero-sized buffer gets nothing written and reports FALSE.
  if (lpszError == nullptr || nMaxError == 0) {
    return FALSE;
  }
  size_t length = std::wcslen(text);
  // The copy is cut to leave room for the terminator: "Out of memory." (14 characters) with
  // nMaxError 5 becomes "Out " plus the terminator.
  if (length >= nMaxError) {
    length = nMaxError - 1;
  }
  std::wmemcpy(lpszError, text, length);
  lpszError[length] = L'\0';
  return TRUE;
}

CMemoryException::CMemoryException() : CException(TRUE) {}

BOOL CMemoryException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT*) const {
  return CopyErrorText(L"Out of memory.", lpszError, nMaxError);
}

CNotSupportedException::CNotSupportedException() : CException(TRUE) {}

BOOL CNotSupportedException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT*) const {
  return CopyErrorText(L"An unsupported operation was attempted.", lpszError, nMaxError);
}

CInvalidArgException::CInvalidArgException() : CException(TRUE) {}

BOOL CInvalidArgException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT*) const {
  return CopyErrorText(L"Encountered an improper argument.", lpszError, nMaxError);
}

void AfxThrowMemoryException() { throw CMemoryException(); }

void AfxThrowNotSupportedException() { throw CNotSupportedException(); }

void AfxThrowInvalidArgException() { throw CInvalidArgException(); }
