// The HTML application pattern.
#include "fileclassify/CHTMLAppLogic.h"

BOOL CHTMLAppLogic::RunLogic(const wchar_t* /*fileName*/, IStorage* /*storage*/, const uint8_t* head,
                             int32_t headLength, int32_t /*fileId*/) {
  return HeadHoldsPattern(head, headLength, "<hta:application ", "<HTA:APPLICATION ");
}
