// The footer pages' file error message.
#include "footerplugin/FooterTextFile.h"

#include "footerplugin/FooterResources.h"

namespace footerfile {

CString FileErrorText(int cause, const CString& fileName) {
  CString text;
  text.FormatMessage(LoadFooterString(6307), cause, fileName.GetString());
  return text;
}

}  // namespace footerfile
