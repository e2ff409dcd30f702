// PDF protected by a password, as the decomposition engine reports it for a file it identified as PDF.
#pragma once

#include "fileclassify/CClassifyLogicAbs.h"

class CPasswordPdfDocLogic : public CClassifyLogicAbs {
 public:
  explicit CPasswordPdfDocLogic(IFileDecompEngine* engine) : m_engine(engine) {}

  BOOL RunLogic(const wchar_t* fileName, IStorage* storage, const uint8_t* head, int32_t headLength,
                int32_t fileId) override;

 private:
  IFileDecompEngine* m_engine;  // not owned
};
