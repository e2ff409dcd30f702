// The settings library's bundle and its strings.
#include "Common/Gui/GuiResources.h"

#include "Common/Gui/ContextHelp.h"
#include "family/qelregistry/QELRegistry.h"
#include "platform/resources/ResourceApi.h"
#include "platform/win/Utf8.h"

// The static local opens the bundle on the first call only; later calls return that same handle,
// even a null one.
HMODULE amGuiResources() {
  static HMODULE module = amres::LoadBundle(L"amMonitorDll_res.dll", amwin::ToUtf8(QELRegistry::getResourceOnlyDLLPath()));
  return module;
}

// Each call goes through amGuiResources.
CString LoadResString(UINT id) { return LoadStringToCString(amGuiResources(), id); }
