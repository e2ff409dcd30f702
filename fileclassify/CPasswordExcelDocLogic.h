// Excel 97-2003 workbook protected by a password: a file-password record (0x002F) in the Workbook stream.
#pragma once

#include "fileclassify/CClassifyLogicAbs.h"

class CPasswordExcelDocLogic : public CClassifyLogicAbs {
 public:
  BOOL RunLogic(const wchar_t* fileName, IStorage* storage, const uint8_t* head, int32_t headLength,
                int32_t fileId) override;

 private:
  // Walks the records; true when a file-password record was seen.
  bool ParseExcelRecords(IStream* stream);
};
