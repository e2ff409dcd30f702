// Excel workbook with a macro project: a .xlsm the engine identified, or a compound document holding a
// "_VBA_PROJECT_CUR" storage and a "PROJECT" stream that names a module.
#pragma once

#include "fileclassify/CClassifyLogicAbs.h"

class CVBAExcelDocLogic : public CClassifyLogicAbs {
 public:
  BOOL RunLogic(const wchar_t* fileName, IStorage* storage, const uint8_t* head, int32_t headLength,
                int32_t fileId) override;

 private:
  // Depth-first walk; sets the two marks as their elements are seen.
  void Walk(IStorage* storage, int depth);

  bool m_projectStorage = false;
  bool m_moduleNamed = false;
  int m_elements = 0;
};
