// Help lookup over libxml2 (no network, no external entities), the shell's open, and common texts.
#include "Common/Gui/ContextHelp.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "family/qelplatform/Tracer.h"
#include "family/qelregistry/QELRegistry.h"
#include "platform/resources/ResourceApi.h"
#include "platform/ui/AfxWin.h"
#include "platform/win/Utf8.h"

namespace {

// Removes every trailing '\' or '/', so "C:/help//" becomes "C:/help" and "///" becomes empty.
CString StripTrailingSlashes(const CString& root) {
  CString stripped(root);
  while (!stripped.IsEmpty() && (stripped[stripped.GetLength() - 1] == L'\\' || stripped[stripped.GetLength() - 1] == L'/')) {
    stripped.Truncate(stripped.GetLength() - 1);
  }
  return stripped;
}

// The first element of that name in document order.
xmlNode* FindElement(xmlNode* node, const xmlChar* name) {
  // Depth first, in document order: a node is checked, then its children, and only then its next
  // sibling.
  for (xmlNode* n = node; n != nullptr; n = n->next) {
    if (n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, name) == 0) {
      return n;
    }
    if (xmlNode* found = FindElement(n->children, name)) {
      return found;
    }
  }
  return nullptr;
}

// Frees the parsed document on every return path of LookupHelpPage, the exception path included.
struct XmlDocument {
  xmlDocPtr doc = nullptr;
  ~XmlDocument() {
    if (doc != nullptr) xmlFreeDoc(doc);
  }
};

}  // namespace

CString LookupHelpPage(int topic, const CString& helpRoot) {
  try {
    // libxml2 takes the file name as a narrow string, so the path is converted to UTF-8.
    std::string path = amwin::ToUtf8((helpRoot + L"/QELHelpIdMap.xml").GetString());
    XmlDocument map;
    // No network access, and parse errors and warnings are not printed. A missing or malformed
    // file gives a null document.
    map.doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (map.doc == nullptr) {
      return CString();
    }
    // Topic 42 is looked up as the element "H42".
    std::string name = "H" + std::to_string(topic);
    xmlNode* element = FindElement(xmlDocGetRootElement(map.doc), reinterpret_cast<const xmlChar*>(name.c_str()));
    if (element == nullptr) {
      return CString();
    }
    // The content is the text of the element and all its descendants. It can be null, so it is
    // converted from UTF-8 through an empty fallback and freed afterwards.
    xmlChar* content = xmlNodeGetContent(element);
    CString page(amwin::FromUtf8(content != nullptr ? reinterpret_cast<const char*>(content) : "").c_str());
    xmlFree(content);
    page.Replace(L'\\', L'/');
    return page;
  } catch (const std::exception& e) {
    Tracer::TraceError("LookupHelpPage: %s\n", e.what());
    return CString();
  }
}

int OpenPDFManual() {
  CString manual(QELRegistry::getDocsRegistry().getPDFManualHelp().c_str());
  if (manual.IsEmpty()) {
    AfxMessageBox(amLoadCommonString(1238), MB_OK);
    return 0;
  }
  // ShellExecuteW reports success with a value greater than 32.
  INT_PTR result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", manual, nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= 32) {
    AfxMessageBox(amLoadCommonString(1239), MB_ICONEXCLAMATION);
  }
  // 1 is returned even when the manual could not be opened; only a missing setting gives 0.
  return 1;
}

int OpenHelpPage(int topic, const CString& helpRoot) {
  CString root = StripTrailingSlashes(helpRoot);
  CString page = LookupHelpPage(topic, root);
  if (!page.IsEmpty()) {
    CString target = root + L"/" + page;
    INT_PTR result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", target, nullptr, nullptr, SW_SHOW));
    // A missing page or a failed open falls through to the PDF manual.
    if (result > 32) {
      return 1;
    }
  }
  OpenPDFManual();
  return 1;
}

int ShowHelpTopic(int topic) {
  CString root(QELRegistry::getDocsRegistry().getQELHelp().c_str());
  if (root.IsEmpty()) {
    return OpenPDFManual();
  }
  return OpenHelpPage(topic, root);
}

HMODULE LoadCommonTextLibrary() {
  // The bundle is looked for in the resource-only DLL path first; commontext.dll is loaded by name
  // when that fails.
  HMODULE module = amres::LoadBundle(L"commontext_res.dll", amwin::ToUtf8(QELRegistry::getResourceOnlyDLLPath()));
  if (module == nullptr) {
    module = LoadLibraryW(L"commontext.dll");
  }
  return module;
}

int LoadStringOrEmpty(HMODULE module, UINT id, LPTSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) {
    return 0;
  }
  // LoadStringW returns 0 for a missing string. The buffer is then made empty, so callers never
  // read an unterminated buffer.
  int length = LoadStringW(module, id, buffer, size);
  if (length <= 0) {
    buffer[0] = L'\0';
    return 0;
  }
  return length;
}

// For a 300-character string: 256 loads 255 characters, truncated, and 256 - 255 < 2 repeats. 512
// loads all 300, and 212 ends the loop. A missing string gives length 0 and stops at once.
CString LoadStringToCString(HMODULE module, UINT id, int* capacity) {
  CString text;
  int size = 0;
  int length = 0;
  do {
    size += 256;
    // One character more than is passed to LoadStringOrEmpty, so the terminator always fits in the
    // buffer.
    LPTSTR buffer = text.GetBuffer(size + 1);
    length = LoadStringOrEmpty(module, id, buffer, size);
    text.ReleaseBuffer(length);
  } while (size - length < 2);
  if (capacity != nullptr) {
    *capacity = size;
  }
  return text;
}

// Without a module the bundle is loaded for this one call and freed before returning.
CString amLoadCommonString(UINT id, HMODULE module) {
  HMODULE from = module != nullptr ? module : LoadCommonTextLibrary();
  CString text = LoadStringToCString(from, id);
  // The failure text shows the `module` argument, so it reads 0 when the bundle was loaded here.
  if (text.IsEmpty()) {
    text.Format(L"**amLoadCommonString failed, module: 0x%08x id: %d **",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(module)), static_cast<int>(id));
  }
  // Only a library loaded by this call is freed; a caller's module stays loaded.
  if (module == nullptr && from != nullptr) {
    FreeLibrary(from);
  }
  return text;
}
