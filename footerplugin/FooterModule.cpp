// amFooterPlugin's entry points, the only symbols the module exports: InitDLL and GetClassNames. Its
// resource bundle is opened when the module loads (no display needed); without it the built-in texts and
// images serve.
#include "footerplugin/FooterResources.h"
#include "footerplugin/FootersPI.h"
#include "footerplugin/FootersPI_RC.h"
#include "platform/afx/AfxArray.h"

namespace {

// What InitDLL hands the host: the module's creatable classes.
struct FooterModuleClasses {
  CRuntimeClass* rule;
  CRuntimeClass* configuration;
};

__attribute__((constructor)) void LoadFooterResources() { amFooterResources(); }

}  // namespace

extern "C" __attribute__((visibility("default"))) void* InitDLL() {
  static FooterModuleClasses classes{RUNTIME_CLASS(FootersPI), RUNTIME_CLASS(FootersPI_RC)};
  return &classes;
}

extern "C" __attribute__((visibility("default"))) void GetClassNames(CStringArray& names) { names.Add(L"FootersPI"); }
