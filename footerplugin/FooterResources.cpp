// The footer plug-in's bundle and its texts with the built-in copies.
#include "footerplugin/FooterResources.h"

#include <map>
#include <string>

#include "family/qelregistry/QELRegistry.h"
#include "platform/resources/ResourceApi.h"
#include "platform/win/Utf8.h"

namespace {

// Built once on first call; serves the ids the bundle lacks, and every id when there is no bundle.
const std::map<UINT, const wchar_t*>& BuiltInTexts() {
  static const std::map<UINT, const wchar_t*> texts = {
      {6300, L"Footers and Banners"},
      {6301, L"Import Footer"},
      {6302, L"Add Banner for all users"},
      {6303, L"Add Banner for: %s"},
      {6304, L"Add Footer for all users"},
      {6305, L"Add Footer for: %s"},
      {6306, L"Import Banner"},
      {6307, L"Encountered File exception '%1!d!' accessing file: %2"},
      {6308, L"Text Files (*.txt)"},
      {6309, L"HTML Files (*.htm;*.html)"},
      {6310, L"OLE initialization failed. Make sure that the OLE libraries are the correct version"},
      {6311, L"Tahoma"},
      {6312, L"Unable to save grid list"},
      {6313, L"Unable to load grid data"},
      {6314, L"Import Directory Server Attributes"},
      {6315, L"Export Directory Server Attributes"},
      {6316, L"Import Directory Servers"},
      {6317, L"Export Directory Servers"},
  };
  return texts;
}

}  // namespace

HMODULE amFooterResources() {
  // A function-local static: the bundle is opened once, on the first call (the module's load makes
  // that call), and a null result is kept too, so a missing bundle is not sought again.
  static HMODULE module =
      amres::LoadBundle(L"amFooterPlugin_res.dll", amwin::ToUtf8(QELRegistry::getResourceOnlyDLLPath()));
  return module;
}

CString LoadFooterString(UINT id) {
  std::wstring text;
  // The bundle's text wins; otherwise the built-in copy, e.g. 6300 gives "Footers and Banners"
  // without a bundle, and an id in neither gives an empty string.
  if (amFooterResources() != nullptr && amres::LoadStringText(amFooterResources(), id, text)) return CString(text);
  auto found = BuiltInTexts().find(id);
  return found != BuiltInTexts().end() ? CString(found->second) : CString();
}
