// The library's exported entry points.
#include "htmldocreader/HtmlDocReader.h"

#include <new>

#include "htmldocreader/amDocumentManager.h"

#define HTMLDOCREADER_EXPORT __attribute__((visibility("default")))

// Any bad_alloc while building the manager becomes a null return, so no C++ exception crosses the
// C boundary into the host.
extern "C" HTMLDOCREADER_EXPORT CParserBase* CreateParser() {
  try {
    return new amDocumentManager();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

extern "C" HTMLDOCREADER_EXPORT void DeleteParser(CParserBase* parser) { delete parser; }
