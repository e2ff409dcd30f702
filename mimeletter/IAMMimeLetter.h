// The interface through which rules plug-ins use a stored message.
#pragma once

#include "family/bytebuf/BufferEx.h"
#include "platform/afx/AfxArray.h"
#include "platform/afx/CString.h"

class CFile;
class IAttachment;
class IDataStore;

class IAMMimeLetter {
 public:
  virtual ~IAMMimeLetter();
  virtual CFile* GetCFile() = 0;
  virtual DWORD GetMessageSize() const = 0;
  virtual DWORD GetFileSize() const = 0;
  // The head part (the header pseudo-part); demimes the message on the first call; null without a valid part.
  virtual IAttachment* GetAttachmentHead() = 0;
  // Removes a part; returns the part before it in pre-order, from which a walk goes on.
  virtual IAttachment* DeleteAttachment(IAttachment* part) = 0;
  // Inserts a copy of the part's file as a plain body part right after the head.
  virtual void InsertBody(IAttachment* source) = 0;
  virtual LPCWSTR GetAttachDir() const = 0;
  virtual CStringW GetWorkDir() const = 0;
  virtual void MoveAttachments(IAttachment* parent, CPtrArray& parts) = 0;
  virtual void GraftAttachments(IAttachment& target) = 0;
  virtual void OpenAllAttachments() = 0;
  virtual void CloseAllAttachments() = 0;
  virtual void StoreAllAttachmentStatusData() = 0;
  virtual void CheckAllAttachmentsForModification() = 0;
  virtual int GetMimeLetterType() const = 0;
  virtual BOOL IsNestedMessage() const = 0;
  virtual CBufferEx<char> GetSubject() = 0;
  virtual CBufferEx<wchar_t> GetDecodedSubjectForDisplay() = 0;
  virtual int NumRecips() = 0;
  virtual IDataStore* GetDataStore() = 0;
  virtual void SetEnabledRules(int rules) = 0;
  virtual int GetEnabledRules() const = 0;
};
