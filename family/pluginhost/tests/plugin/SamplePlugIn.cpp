// A rules plug-in module for the loader test: one rule class with its configuration class, a class it does
// not offer, and a count of InitDLL calls.
#include "family/pluginhost/IPlugIn_RC.h"
#include "family/propstore/IDataStore.h"
#include "platform/afx/AfxArray.h"

class SamplePI : public PlugIn {
  DECLARE_DYNCREATE(SamplePI)

 public:
  // Counts the messages it saw in the data object, so the host can tell the rule ran.
  Movement Execute(CObject*) override {
    if (GetDataObject() != nullptr) GetDataObject()->AddData(L"Seen", 1);
    return MOVEMENT_CONTINUE;
  }
  void Clear() override {
    if (GetDataObject() != nullptr) GetDataObject()->Reset();
  }
  int LoadConfigParms(IDataStore* store) override { return store != nullptr ? 1 : 0; }
};
IMPLEMENT_DYNCREATE(SamplePI, PlugIn)

class SamplePI_RC : public IPlugIn_RC {
  DECLARE_DYNCREATE(SamplePI_RC)

 public:
  Movement Execute(CObject*) override { return -1; }
  void Clear() override {}
  int LoadConfigParms(IDataStore*) override { return 0; }
  CConfigDialog* CreateConfigDialog(int, int) override { return nullptr; }
  void GetTitle(CString& title) override { title = L"Sample"; }
  int GetDescription(IDataStore* store, CString& text, int) override {
    text = L"Sample rule";
    return store != nullptr ? 1 : 0;
  }
  int GetImageList(IMAGESIZE, CImageList&) override { return 0; }
  int GetCategory(CATEGORY& category) override {
    category = 0x10001;
    return 1;
  }
  int Validate(IDataStore*) override { return 0; }
  int GetNumPages() override { return 0; }
};
IMPLEMENT_DYNCREATE(SamplePI_RC, IPlugIn_RC)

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
