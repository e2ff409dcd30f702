// CFileException: causes from Windows and C library error numbers, and their texts.
#include "platform/afx/CFileException.h"

#include <cerrno>

#include "platform/win/WinError.h"

// Maps Windows error numbers and errno values onto the portable causes of CFileException, throws
// the exception, and renders its message. ThrowErrno classifies by the errno but stores the
// Windows number that amwin::WinErrorFromErrno gives as m_lOsError, so the stored number is
// Windows-style whichever path raised the exception. GetErrorMessage picks a template by cause,
// puts the file name in place of %1, and lets CopyErrorText fill the caller's buffer.
IMPLEMENT_DYNAMIC(CFileException, CException)

CFileException::CFileException(int cause, LONG lOsError, LPCTSTR lpszArchiveName)
    : CException(TRUE), m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszArchiveName) {}

int CFileException::OsErrorToException(LONG lOsError) {
  // The number is compared as unsigned, so a negative LONG such as the constructor's default -1
  // takes part as a large value; any number without a case gives genericException.
  switch (static_cast<DWORD>(lOsError)) {
    case ERROR_SUCCESS:
      return none;
    case ERROR_FILE_NOT_FOUND:
      return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
      return badPath;
    case ERROR_TOO_MANY_OPEN_FILES:
      return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return accessDenied;
    case ERROR_INVALID_HANDLE:
      return invalidFile;
    case 16:  // ERROR_CURRENT_DIRECTORY
      return removeCurrentDir;
    case 82:  // ERROR_CANNOT_MAKE
      return directoryFull;
    case ERROR_SEEK:
    case ERROR_NEGATIVE_SEEK:
      return badSeek;
    case ERROR_NOT_READY:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case 23:  // ERROR_CRC
      return hardIO;
    case ERROR_SHARING_VIOLATION:
      return sharingViolation;
    case ERROR_LOCK_VIOLATION:
      return lockViolation;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return diskFull;
    case ERROR_HANDLE_EOF:
      return endOfFile;
    default:
      return genericException;
  }
}

int CFileException::ErrnoToException(int nErrno) {
  // Several errno values share one cause: EISDIR counts as access denied and EDEADLK as a sharing
  // violation, and any value not listed gives genericException.
  switch (nErrno) {
    case 0:
      return none;
    case EPERM:
    case EACCES:
    case EROFS:
    case EISDIR:
      return accessDenied;
    case EBADF:
      return invalidFile;
    case EDEADLK:
      return sharingViolation;
    case EMFILE:
    case ENFILE:
      return tooManyOpenFiles;
    case ENOENT:
      return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return badPath;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return diskFull;
    case EIO:
      return hardIO;
    case ESPIPE:
      return badSeek;
    default:
      return genericException;
  }
}

void CFileException::ThrowOsError(LONG lOsError, LPCTSTR lpszFileName) {
  // Error 0 returns quietly, so a caller may pass its last error unconditionally; any other value
  // does not return, because AfxThrowFileException always throws.
  if (lOsError != 0) {
    AfxThrowFileException(OsErrorToException(lOsError), lOsError, lpszFileName);
  }
}

void CFileException::ThrowErrno(int nErrno, LPCTSTR lpszFileName) {
  if (nErrno != 0) {
    // The cause comes from the errno, while m_lOsError holds the Windows translation of that
    // errno, not the errno itself.
    AfxThrowFileException(ErrnoToException(nErrno), static_cast<LONG>(amwin::WinErrorFromErrno(nErrno)),
                          lpszFileName);
  }
}

namespace {

// Each text carries one %1 for GetErrorMessage to replace; genericException has no case of its
// own, so it shares the unknown-error text with any number outside the enumeration.
const wchar_t* CauseText(int cause) {
  switch (cause) {
    case CFileException::none: return L"No error occurred.";
    case CFileException::fileNotFound: return L"%1 was not found.";
    case CFileException::badPath: return L"%1 contains an invalid path.";
    case CFileException::tooManyOpenFiles: return L"%1 could not be opened because there are too many open files.";
    case CFileException::accessDenied: return L"Access to %1 was denied.";
    case CFileException::invalidFile: return L"An invalid file handle was associated with %1.";
    case CFileException::removeCurrentDir: return L"%1 could not be removed because it is the current directory.";
    case CFileException::directoryFull: return L"%1 could not be created because the directory is full.";
    case CFileException::badSeek: return L"Seek failed on %1.";
    case CFileException::hardIO: return L"A hardware I/O error was reported while accessing %1.";
    case CFileException::sharingViolation: return L"A sharing violation occurred while accessing %1.";
    case CFileException::lockViolation: return L"A locking violation occurred while accessing %1.";
    case CFileException::diskFull: return L"Disk full while accessing %1.";
    case CFileException::endOfFile: return L"An attempt was made to access %1 past its end.";
    default: return L"An unknown error occurred while accessing %1.";
  }
}

}  // namespace

BOOL CFileException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
  // No help context exists on this platform, so a supplied pointer is always set to 0.
  if (pnHelpContext != nullptr) {
    *pnHelpContext = 0;
  }
  CString text(CauseText(m_cause));
  // Replace swaps each %1, so fileNotFound with the name "a.txt" reads "a.txt was not found."
  text.Replace(L"%1", m_strFileName.IsEmpty() ? L"an unnamed file" : static_cast<LPCTSTR>(m_strFileName));
  // The result is whatever CopyErrorText reports about copying into a buffer of nMaxError
  // characters.
  return CopyErrorText(text, lpszError, nMaxError);
}

void AfxThrowFileException(int cause, LONG lOsError, LPCTSTR lpszFileName) {
  // The exception is thrown by value, so handlers catch CFileException by reference.
  throw CFileException(cause, lOsError, lpszFileName);
}
