// The JavaScript block pattern.
#include "fileclassify/CJavaScriptLogic.h"

BOOL CJavaScriptLogic::RunLogic(const wchar_t* /*fileName*/, IStorage* /*storage*/, const uint8_t* head,
                                int32_t headLength, int32_t /*fileId*/) {
  return HeadHoldsPattern(head, headLength, "<script language=\"javascript\"", "<SCRIPT LANGUAGE=\"JAVASCRIPT\"");
}
