// The interface through which rules plug-ins walk and read the parts of a message (one CAttachment each).
#pragma once

#include "mimeletter/CAttType.h"
#include "platform/afx/CString.h"
#include "platform/afx/CTime.h"

class CFile;
class IAMMimeLetter;
class IDataStore;

struct AttachmentOffsets {
  int32_t start = -1;   // first byte of the part's body in the file it was read from
  int32_t length = -1;  // bytes of the body
  int32_t GetStartOffset() const { return start; }
  int32_t GetLength() const { return length; }
};

class IAttachment {
 public:
  virtual ~IAttachment();
  virtual CFile* GetCFile() = 0;
  virtual CStringW GetFullPath() const = 0;
  virtual void SetFullPath(LPCWSTR path) = 0;
  virtual CStringW GetPath() const = 0;
  virtual BOOL IsValid() const = 0;
  virtual DWORD GetType() const = 0;
  virtual void SetType(DWORD flags) = 0;
  virtual BOOL IsType(DWORD flags) const = 0;
  virtual IAttType::type GetCType() const = 0;
  virtual void SetCType(IAttType::type value) = 0;
  virtual BOOL IsCType(IAttType::type value) const = 0;
  virtual IAttType::subType GetSubType() const = 0;
  virtual void SetSubType(IAttType::subType value) = 0;
  virtual BOOL IsSubType(IAttType::subType value) const = 0;
  virtual void AddType(DWORD flags) = 0;
  virtual AttachmentOffsets* GetAttachmentOffsets() = 0;
  virtual BOOL IsOnlyChild() = 0;
  virtual IAttachment* GetNextAttachment() = 0;
  virtual IAttachment* GetNextStructuredAtt() = 0;
  virtual IAttachment* GetNextStructuredAtt(IAttachment*& child) = 0;
  virtual IAttachment* FindTopLevelParent() = 0;
  virtual IAttachment* FindImmediateParent() = 0;
  virtual IAttachment* GetChildPtr() = 0;
  virtual BOOL CloneFile(LPCWSTR& folder) = 0;
  virtual LPCWSTR GetClassifyType() = 0;
  virtual CStringW GetDeclaredName() const = 0;
  virtual CStringW GetDeclaredExt() const = 0;
  virtual void SetDeclaredName(CStringW name) = 0;
  virtual void SetDeclaredExt(CStringW ext) = 0;
  virtual void SetActualName(CStringW name) = 0;
  virtual void SetActualExt(CStringW ext) = 0;
  virtual BOOL IsContainer() const = 0;
  virtual int DeleteContainer() = 0;
  virtual BOOL IsInNestedMessage() const = 0;
  virtual BOOL IsMessageType() const = 0;
  // Makes every file of `folder` a child part (marked 0x400006 with markChildren); 1 when the folder was walked,
  // 0 when it was refused (depth limit, or a path without "work"). depth receives the deepest depth reached.
  virtual int ProcessDir(const wchar_t* folder, int& depth, int markChildren, int typeFlags) = 0;
  virtual IDataStore* GetDataStore() = 0;
  virtual IAMMimeLetter* GetMimeLetterInterface() = 0;
  virtual BOOL bIsMixed() = 0;
  virtual void SetLastModified(CTime time) = 0;
  // Throws CZmlException "PlugInRemovedThisAttachment" (code 2) when the part's file is gone.
  virtual void CheckFileModifiedOnDisk(CTime time) = 0;
};
