// What the part tree asks of an archive engine (the general one, CDecomp, and the RAR one): whether it takes a
// part's file, and the extraction of that file into a new folder. A message owns one engine of each kind.
#pragma once

#include "platform/afx/CString.h"
#include "platform/win/WinTypes.h"

class IAttachment;
namespace mimeletter {
class DecompBudget;
}

class IArchiveEngine {
 public:
  virtual ~IArchiveEngine() = default;
  virtual bool CanProcessFile(LPCWSTR path) = 0;
  // Extracts the part's file into a new folder (extractDir receives it); the engine's own success value, a
  // failure below 1000, a limit (1000-1999) or encrypted content (2000 and above).
  virtual int DecompressFile(IAttachment& part, CStringW& extractDir, CStringW password, LPCWSTR attachDir) = 0;
  // The engine's success value of DecompressFile.
  virtual int SuccessCode() const = 0;
  // The budget of the message whose parts are unpacked (null: each archive within its own limits alone). Every
  // extraction is given what is left of it and charged with what it took.
  virtual void SetBudget(mimeletter::DecompBudget* budget) = 0;
  // The errno (no descriptor, memory or room) that kept the last CanProcessFile or DecompressFile from looking
  // at the file at all, 0 when it did: such a "no" says nothing about the file, and is the message's failure.
  virtual int ResourceError() const { return 0; }
};
