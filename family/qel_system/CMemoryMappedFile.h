// A file mapped into memory (MAP_SHARED, so other processes mapping the same file see every change at once),
// usable both as a block of memory and, through Read/Write/Seek, as a file of fixed length. A named mapping
// shared by processes is a file "<name>.mmf" in the folder of the caller's named objects (root's own, or the
// service account's run folder: platform/win/ObjectFolder.h). Failures answer FALSE (or -1)
// and set the last error. Closes and unmaps itself when destroyed.
#pragma once

#include <string>

#include "platform/win/WinTypes.h"

class CMemoryMappedFile {
 public:
  // Seek origins, with the values of FILE_BEGIN, FILE_CURRENT and FILE_END.
  enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

  CMemoryMappedFile() = default;
  ~CMemoryMappedFile();
  CMemoryMappedFile(const CMemoryMappedFile&) = delete;
  CMemoryMappedFile& operator=(const CMemoryMappedFile&) = delete;

  // Opens and maps a file. Read-only: the file must exist and is mapped whole (size is ignored).
  // Read-write: the file is created when missing and grown to size when shorter (never shortened).
  BOOL Open(LPCTSTR lpszPath, BOOL bWritable, ULONGLONG size = 0);
  // Creates or opens the named read-write mapping of at least size bytes. Separators in the name
  // become '_', so the mapping stays inside its folder. Run as root, a file there that is not root's alone
  // is refused (ERROR_ACCESS_DENIED).
  BOOL CreateNamed(LPCTSTR lpszName, ULONGLONG size);
  void Close();

  // Maps the file at its current length (again, after Unmap); Unmap keeps the file open.
  BOOL Map();
  BOOL Unmap();
  // Writes changed pages to the file and waits for that.
  BOOL Flush();

  BOOL IsOpen() const { return m_fd >= 0; }
  BOOL IsMapped() const { return m_mapped ? TRUE : FALSE; }
  BOOL IsWritable() const { return m_writable ? TRUE : FALSE; }
  // The view (null while unmapped or for an empty file) and its length.
  BYTE* GetData() const { return m_data; }
  ULONGLONG GetLength() const { return m_length; }

  // File-style access to the view: Read answers the bytes copied (fewer at the end); Write copies all of
  // count or nothing (a write past the end fails with ERROR_HANDLE_EOF, as the mapping cannot grow);
  // Seek answers the new position or -1.
  UINT Read(void* lpBuf, UINT nCount);
  BOOL Write(const void* lpBuf, UINT nCount);
  LONGLONG Seek(LONGLONG lOff, UINT nFrom);
  void SeekToBegin() { m_position = 0; }
  ULONGLONG GetPosition() const { return m_position; }

  // The file behind a named mapping.
  static std::string NamedPath(LPCTSTR lpszName);

 private:
  BOOL OpenPath(const std::string& path, bool writable, ULONGLONG size);
  // Takes the descriptor `fd` (-1: the open failed, errno set) and maps it.
  BOOL Adopt(int fd, bool writable, ULONGLONG size);

  int m_fd = -1;
  bool m_writable = false;
  bool m_mapped = false;
  BYTE* m_data = nullptr;
  ULONGLONG m_length = 0;
  ULONGLONG m_position = 0;
};
