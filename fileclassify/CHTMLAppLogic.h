// HTML application: '<hta:application ' in the file's head.
#pragma once

#include "fileclassify/CClassifyLogicAbs.h"

class CHTMLAppLogic : public CClassifyLogicAbs {
 public:
  BOOL RunLogic(const wchar_t* fileName, IStorage* storage, const uint8_t* head, int32_t headLength,
                int32_t fileId) override;
};
