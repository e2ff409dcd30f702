// CArchive: buffered storing and loading of values and objects over a CFile, in the class library's
// binary layout: little-endian numbers, strings with a length prefix (wide strings marked and stored as
// UTF-16), and objects as a class reference (name and schema the first time) followed by their Serialize data.
//
// Errors are thrown as CArchiveException (or the CFileException of the file). The destructor of a storing
// archive writes what is still buffered but cannot report a failure; call Close() to see one.
#pragma once

#include <memory>
#include <string>

#include "platform/afx/CArchiveException.h"
#include "platform/afx/CObject.h"
#include "platform/afx/CString.h"

class CFile;

class CArchive {
 public:
  enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };

  // nBufSize below 128 is raised to 128; lpBuf, when given, must hold nBufSize bytes and outlive the archive.
  CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096, void* lpBuf = nullptr);
  ~CArchive();
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  BOOL IsLoading() const { return (m_nMode & load) != 0; }
  BOOL IsStoring() const { return (m_nMode & load) == 0; }
  BOOL IsByteSwapping() const { return FALSE; }
  BOOL IsBufferEmpty() const;
  CFile* GetFile() const { return m_pFile; }

  // The schema of the object being loaded, once; (UINT)-1 afterwards.
  UINT GetObjectSchema();
  void SetObjectSchema(UINT nSchema) { m_nObjectSchema = nSchema; }

  // Raw bytes. Read returns fewer than nMax only at the end of the data.
  UINT Read(void* lpBuf, UINT nMax);
  void Write(const void* lpBuf, UINT nMax);
  // Storing: writes the buffer to the file. Loading: gives unread buffered bytes back to the file.
  void Flush();
  // Flushes and detaches from the file (which stays open).
  void Close();
  // Detaches without writing what is buffered.
  void Abort();

  void WriteObject(const CObject* pOb);
  // Throws badClass when the object is not of pClassRefRequested (when given) or its class is unknown.
  CObject* ReadObject(const CRuntimeClass* pClassRefRequested);
  void WriteClass(const CRuntimeClass* pClassRef);
  CRuntimeClass* ReadClass(const CRuntimeClass* pClassRefRequested = nullptr, UINT* pSchema = nullptr,
                           DWORD* pObTag = nullptr);
  void SerializeClass(const CRuntimeClass* pClassRef);

  void WriteCount(DWORD_PTR dwCount);
  DWORD_PTR ReadCount();

  CArchive& operator<<(bool b);
  CArchive& operator<<(char ch);
  CArchive& operator<<(wchar_t ch);  // one UTF-16 unit, as the original stores it
  CArchive& operator<<(BYTE by);
  CArchive& operator<<(WORD w);
  CArchive& operator<<(SHORT w);
  CArchive& operator<<(LONG l);  // also int
  CArchive& operator<<(DWORD dw);  // also UINT
  CArchive& operator<<(LONGLONG dwdw);
  CArchive& operator<<(ULONGLONG dwdw);
  CArchive& operator<<(float f);
  CArchive& operator<<(double d);
  CArchive& operator<<(const CStringW& str);
  CArchive& operator<<(const CStringA& str);
  CArchive& operator<<(const CObject* pOb);

  CArchive& operator>>(bool& b);
  CArchive& operator>>(char& ch);
  CArchive& operator>>(wchar_t& ch);
  CArchive& operator>>(BYTE& by);
  CArchive& operator>>(WORD& w);
  CArchive& operator>>(SHORT& w);
  CArchive& operator>>(LONG& l);
  CArchive& operator>>(DWORD& dw);
  CArchive& operator>>(LONGLONG& dwdw);
  CArchive& operator>>(ULONGLONG& dwdw);
  CArchive& operator>>(float& f);
  CArchive& operator>>(double& d);
  CArchive& operator>>(CStringW& str);
  CArchive& operator>>(CStringA& str);
  CArchive& operator>>(CObject*& pOb);
  CArchive& operator>>(const CObject*& pOb);

  CString m_strFileName;

 private:
  struct Maps;

  void CheckStoring() const;
  void CheckLoading() const;
  void FillBuffer(UINT nNeeded);
  void ReadExact(void* lpBuf, UINT nCount);
  template <class T>
  CArchive& Put(T value);
  template <class T>
  CArchive& Get(T& value);
  // The length prefix of a string, in characters of its width; wide strings carry a marker first.
  void WriteStringLength(ULONGLONG nLength, bool bWide);
  ULONGLONG ReadStringLength(bool& bWide);
  // A stored string of either width: UTF-16 units into `wide`, or bytes into `narrow`.
  bool ReadAnyString(std::u16string& wide, std::string& narrow);
  // Reads in steps, so that a corrupt length meets the end of the data before it exhausts memory.
  std::string ReadBytes(ULONGLONG nBytes);
  DWORD NextMapIndex();

  CFile* m_pFile;
  UINT m_nMode;
  std::unique_ptr<BYTE[]> m_ownBuffer;
  BYTE* m_lpBufStart;
  BYTE* m_lpBufMax;  // end of data (loading) or of the buffer (storing)
  BYTE* m_lpBufCur;
  UINT m_nBufSize;
  UINT m_nObjectSchema;
  std::unique_ptr<Maps> m_maps;
};
