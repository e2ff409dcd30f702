// A rules plug-in module for the loader test: one rule class with its configuration class, a class it does
// not offer, and a count of InitDLL calls.
#include "platform/afx/AfxArray.h"
#include "platform/afx/CObject.h"

class SamplePI : public CObject {
  DECLARE_DYNCREATE(SamplePI)
};
IMPLEMENT_DYNCREATE(SamplePI, CObject)

class SamplePI_RC : public CObject {
  DECLARE_DYNCREATE(SamplePI_RC)
};
IMPLEMENT_DYNCREATE(SamplePI_RC, CObject)

class SampleHidden : public CObject {
  DECLARE_DYNCREATE(SampleHidden)
};
IMPLEMENT_DYNCREATE(SampleHidden, CObject)

namespace {
int g_initCount = 0;
}

extern "C" void* InitDLL() {
  ++g_initCount;
  return &g_initCount;
}

extern "C" void GetClassNames(CStringArray& names) { names.Add(L"SamplePI"); }

extern "C" int SampleInitCount() { return g_initCount; }
