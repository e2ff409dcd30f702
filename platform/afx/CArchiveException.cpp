// CArchiveException: causes and their texts.
#include "platform/afx/CArchiveException.h"

// Maps each archive failure cause to a message template and formats it for GetErrorMessage,
// putting the archive's file name in place of the %1 marker. Exceptions are built with auto-delete
// set and thrown by value through AfxThrowArchiveException.
IMPLEMENT_DYNAMIC(CArchiveException, CException)

CArchiveException::CArchiveException(int cause, LPCTSTR lpszArchiveName)
    : CException(TRUE), m_cause(cause), m_strFileName(lpszArchiveName) {}

namespace {

const wchar_t* CauseText(int cause) {
  switch (cause) {
    case CArchiveException::none: return L"No error occurred.";
    case CArchiveException::readOnly: return L"Tried to write to %1 while it was open for reading.";
    case CArchiveException::endOfFile: return L"An unexpected end of file was encountered while reading %1.";
    case CArchiveException::writeOnly: return L"Tried to read from %1 while it was open for writing.";
    case CArchiveException::badIndex: return L"%1 has an invalid format.";
    case CArchiveException::badClass: return L"%1 contained an unexpected object.";
    case CArchiveException::badSchema: return L"%1 contains an incorrect schema.";
    case CArchiveException::bufferFull: return L"The archive buffer of %1 is full.";
    // genericException and any cause outside the enumeration share this text.
    default: return L"An unexpected error occurred while reading %1.";
  }
}

}  // namespace

BOOL CArchiveException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
  if (pnHelpContext != nullptr) {
    *pnHelpContext = 0;
  }
  CString text(CauseText(m_cause));
  // A missing name still reads as a sentence: endOfFile with no name gives "An unexpected end of
  // file was encountered while reading an unnamed file."
  text.Replace(L"%1", m_strFileName.IsEmpty() ? L"an unnamed file" : static_cast<LPCTSTR>(m_strFileName));
  return CopyErrorText(text, lpszError, nMaxError);
}

void AfxThrowArchiveException(int cause, LPCTSTR lpszArchiveName) { throw CArchiveException(cause, lpszArchiveName); }
