// Word 97-2003 document protected by a password: the encryption bit of the WordDocument stream's header.
#pragma once

#include "fileclassify/CClassifyLogicAbs.h"

class CPasswordWordDocLogic : public CClassifyLogicAbs {
 public:
  BOOL RunLogic(const wchar_t* fileName, IStorage* storage, const uint8_t* head, int32_t headLength,
                int32_t fileId) override;
};
