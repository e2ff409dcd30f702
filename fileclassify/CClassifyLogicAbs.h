// A content-logic check: one test a file-type table entry names (Object and SecondaryType lines), created by
// name for one run and destroyed at once. Any failure counts as no match, a thrown one too (the classifier
// catches it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "family/unpackcore/IFileDecompEngine.h"
#include "platform/afx/CObject.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Storage.h"

class CClassifyLogicAbs : public CObject {
 public:
  // The check of that name (compared without regard to case), or null for a name no check has. Only the
  // PDF password check keeps the engine.
  static std::unique_ptr<CClassifyLogicAbs> Create(const std::wstring& name, IFileDecompEngine* engine);

  // Nonzero for a match. `storage` is the open compound document or null; `head` the file's first bytes;
  // `fileId` the engine's ID for the file (0 when the engine gave none).
  virtual BOOL RunLogic(const wchar_t* fileName, IStorage* storage, const uint8_t* head, int32_t headLength,
                        int32_t fileId) = 0;

 protected:
  CClassifyLogicAbs() = default;

  // The stream of that name, read from its start; traces "Open stream failed" or "Seek stream failed" in the
  // words of check `className` and gives an empty pointer when it cannot.
  static amcom::ComPtr<IStream> OpenStreamAtStart(IStorage* storage, const wchar_t* name, const wchar_t* className);

  // Whether the head holds the pattern, letter by letter in either case, blanks and line breaks inside a started
  // match skipped.
  static bool HeadHoldsPattern(const uint8_t* head, int32_t headLength, const char* lower, const char* upper);
};
