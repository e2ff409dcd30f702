// Asks the engine for the state of a PDF.
#include "fileclassify/CPasswordPdfDocLogic.h"

#include "family/unpackcore/FileIds.h"
#include "platform/win/Utf8.h"

BOOL CPasswordPdfDocLogic::RunLogic(const wchar_t* fileName, IStorage* /*storage*/, const uint8_t* /*head*/,
                                    int32_t /*headLength*/, int32_t fileId) {
  if (m_engine == nullptr || fileName == nullptr || fileId != unpackcore::FileId::kPdf) return FALSE;
  return m_engine->GetFileState(amwin::ToUtf8(fileName).c_str()) == unpackcore::kStatePasswordProtected;
}
