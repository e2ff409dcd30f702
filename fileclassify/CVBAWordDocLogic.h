// Word document with macros: a .docm the engine identified, or a compound document with a "Macros" storage.
#pragma once

#include "fileclassify/CClassifyLogicAbs.h"

class CVBAWordDocLogic : public CClassifyLogicAbs {
 public:
  BOOL RunLogic(const wchar_t* fileName, IStorage* storage, const uint8_t* head, int32_t headLength,
                int32_t fileId) override;
};
