// HTML with a JavaScript block: '<script language="javascript"' in the file's head.
#pragma once

#include "fileclassify/CClassifyLogicAbs.h"

class CJavaScriptLogic : public CClassifyLogicAbs {
 public:
  BOOL RunLogic(const wchar_t* fileName, IStorage* storage, const uint8_t* head, int32_t headLength,
                int32_t fileId) override;
};
