// CFile: an unbuffered binary file over a Linux file descriptor, with the class library's open modes,
// exceptions and status. Sharing modes are accepted and ignored (Linux has no mandatory sharing); every
// descriptor is opened close-on-exec. Paths may use '\' or '/'; the stored path is the full path.
//
// The destructor closes an open file it owns but cannot report a failed close; call Close() to see one.
#pragma once

#include "platform/afx/CFileException.h"
#include "platform/afx/CObject.h"
#include "platform/afx/CString.h"
#include "platform/afx/CTime.h"

struct CFileStatus {
  CTime m_ctime;  // creation (birth) time where the file system keeps it, else the last status change
  CTime m_mtime;
  CTime m_atime;
  ULONGLONG m_size;
  BYTE m_attribute;  // CFile::Attribute bits
  BYTE m_padding;
  TCHAR m_szFullName[MAX_PATH];
};

class CFile : public CObject {
  DECLARE_DYNAMIC(CFile)

 public:
  enum OpenFlags : UINT {
    modeRead = 0x00000,
    modeWrite = 0x00001,
    modeReadWrite = 0x00002,
    shareCompat = 0x00000,
    shareExclusive = 0x00010,
    shareDenyWrite = 0x00020,
    shareDenyRead = 0x00030,
    shareDenyNone = 0x00040,
    modeNoInherit = 0x00080,
    typeUnicode = 0x00400,
    modeCreate = 0x01000,
    modeNoTruncate = 0x02000,
    typeText = 0x04000,
    typeBinary = 0x08000,
    osNoBuffer = 0x10000,
    osWriteThrough = 0x20000,
    osRandomAccess = 0x40000,
    osSequentialScan = 0x80000,
  };
  enum Attribute : BYTE {
    normal = 0x00,
    readOnly = 0x01,
    hidden = 0x02,
    system = 0x04,
    volume = 0x08,
    directory = 0x10,
    archive = 0x20,
  };
  enum SeekPosition : UINT { begin = 0x0, current = 0x1, end = 0x2 };

  static const HANDLE hFileNull;

  CFile();
  // Attaches an open descriptor (as a HANDLE) without taking ownership: the destructor leaves it open.
  explicit CFile(HANDLE hFile);
  // Opens or throws the CFileException that Open would report.
  CFile(LPCTSTR lpszFileName, UINT nOpenFlags);
  ~CFile() override;

  // FALSE on failure, with *pError (when given) describing it and the last error set.
  virtual BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);
  // Reads up to nCount bytes; fewer only at the end of the file.
  virtual UINT Read(void* lpBuf, UINT nCount);
  // Writes all bytes or throws (diskFull when the file system takes fewer).
  virtual void Write(const void* lpBuf, UINT nCount);
  virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
  void SeekToBegin();
  ULONGLONG SeekToEnd();
  virtual ULONGLONG GetPosition() const;
  virtual ULONGLONG GetLength() const;
  // Cuts or extends the file and leaves the position at the new end.
  virtual void SetLength(ULONGLONG dwNewLen);
  // Forces the data to the disk; nothing for a closed file.
  virtual void Flush();
  // Closes and forgets the path; a failure is thrown after the object is reset.
  virtual void Close();
  // Closes ignoring errors.
  virtual void Abort();

  virtual BOOL GetStatus(CFileStatus& rStatus) const;
  virtual CString GetFileName() const;
  virtual CString GetFileTitle() const;
  virtual CString GetFilePath() const;
  // Throws CInvalidArgException for a null path.
  virtual void SetFilePath(LPCTSTR lpszNewName);

  // These throw CFileException on failure (CInvalidArgException for a null or empty name).
  static void Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName);
  static void Remove(LPCTSTR lpszFileName);
  static BOOL GetStatus(LPCTSTR lpszFileName, CFileStatus& rStatus);
  // Sets the attributes and, when not 0, the modification and access times. The creation time cannot be
  // set on Linux and is ignored.
  static void SetStatus(LPCTSTR lpszFileName, const CFileStatus& status);

  operator HANDLE() const { return m_hFile; }

  HANDLE m_hFile;

 protected:
  int Descriptor() const;  // throws CFileException invalidFile when not open
  [[noreturn]] void ThrowLastErrno() const;

  BOOL m_bCloseOnDelete;
  CString m_strFileName;
  // The length the open's own status call saw (a file opened for reading), for a reader that wants the whole
  // file in one read; -1 when the open did not look.
  LONGLONG m_nLengthAtOpen = -1;
};
