// The documentation section: where the HTML help and the PDF manual are installed.
#pragma once

#include <string>

#include "family/qelregistry/RegistryBase.h"

class DocsRegistry : public RegistryBase {
 public:
  DocsRegistry();

  // "QELHelp": the folder of the HTML help; default empty (no HTML help installed).
  std::wstring getQELHelp() const;
  // "PDFManualHelp": the path of the PDF manual; default empty (none installed).
  std::wstring getPDFManualHelp() const;
};
