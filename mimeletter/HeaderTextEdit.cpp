// The header-string find-and-replace; see HeaderTextEdit.h.
#include "mimeletter/HeaderTextEdit.h"

#include "family/headerdocreader/CHeaderStringParser.h"

namespace mimeletter {

void FindReplaceHeaderText(CBufferEx<char>& value, const wchar_t* find, const wchar_t* replace, const wchar_t* third,
                           bool flag) {
  CHeaderStringParser parser;
  parser.Init(value);
  parser.FindReplace(find, replace, third, flag);
  // The caller's value is assigned the parser's transfer form only after FindReplace has run over
  // the value parsed by Init.
  value = parser.GetTransferString();
}

}  // namespace mimeletter
