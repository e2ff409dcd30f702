// The documentation section's values.
#include "family/qelregistry/DocsRegistry.h"

#include "family/qelregistry/QELRegistryRoot.h"

DocsRegistry::DocsRegistry() : RegistryBase(qelreg::kDocsSection, HKEY_LOCAL_MACHINE) {}

// An empty default means nothing is installed, so callers must handle an empty path.
std::wstring DocsRegistry::getQELHelp() const { return readString(L"QELHelp", std::wstring()); }

std::wstring DocsRegistry::getPDFManualHelp() const { return readString(L"PDFManualHelp", std::wstring()); }
