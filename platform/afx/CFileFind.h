// CFileFind: walks the entries of a folder that match a Windows wildcard pattern, in sorted order
// (platform/win/FindFile.h). The usual loop:
//   BOOL more = finder.FindFile(L"/queue/*.eml");
//   while (more) { more = finder.FindNextFile(); ... finder.GetFilePath() ... }
// Asking for an entry before the first FindNextFile, or after Close, throws CInvalidArgException.
#pragma once

#include <memory>

#include "platform/afx/CException.h"
#include "platform/afx/CObject.h"
#include "platform/afx/CString.h"
#include "platform/afx/CTime.h"
#include "platform/win/FindFile.h"

class CFileFind : public CObject {
  DECLARE_DYNAMIC(CFileFind)

 public:
  CFileFind();
  ~CFileFind() override;

  // FALSE (last error set) when nothing matches or the folder is missing. A null pattern is "*.*".
  virtual BOOL FindFile(LPCTSTR pstrName = nullptr, DWORD dwUnused = 0);
  // Moves to the next entry; FALSE when that entry is the last one (it is still readable).
  virtual BOOL FindNextFile();
  void Close();

  ULONGLONG GetLength() const;
  virtual CString GetFileName() const;
  virtual CString GetFilePath() const;
  virtual CString GetFileTitle() const;  // the name without its extension
  virtual CString GetFileURL() const;
  virtual CString GetRoot() const;  // the folder searched, without a trailing separator

  virtual BOOL GetLastWriteTime(FILETIME* pTimeStamp) const;
  virtual BOOL GetLastAccessTime(FILETIME* pTimeStamp) const;
  virtual BOOL GetCreationTime(FILETIME* pTimeStamp) const;
  virtual BOOL GetLastWriteTime(CTime& refTime) const;
  virtual BOOL GetLastAccessTime(CTime& refTime) const;
  virtual BOOL GetCreationTime(CTime& refTime) const;

  virtual BOOL MatchesMask(DWORD dwMask) const;
  virtual BOOL IsDots() const;
  BOOL IsReadOnly() const { return MatchesMask(FILE_ATTRIBUTE_READONLY); }
  BOOL IsDirectory() const { return MatchesMask(FILE_ATTRIBUTE_DIRECTORY); }
  BOOL IsCompressed() const { return MatchesMask(FILE_ATTRIBUTE_COMPRESSED); }
  BOOL IsSystem() const { return MatchesMask(FILE_ATTRIBUTE_SYSTEM); }
  BOOL IsHidden() const { return MatchesMask(FILE_ATTRIBUTE_HIDDEN); }
  BOOL IsTemporary() const { return MatchesMask(FILE_ATTRIBUTE_TEMPORARY); }
  BOOL IsNormal() const { return MatchesMask(FILE_ATTRIBUTE_NORMAL); }
  BOOL IsArchived() const { return MatchesMask(FILE_ATTRIBUTE_ARCHIVE); }

 private:
  const WIN32_FIND_DATAW& Found() const;  // throws when there is no current entry

  HANDLE m_hContext;
  std::unique_ptr<WIN32_FIND_DATAW> m_pFoundInfo;
  std::unique_ptr<WIN32_FIND_DATAW> m_pNextInfo;
  CString m_strRoot;
};
