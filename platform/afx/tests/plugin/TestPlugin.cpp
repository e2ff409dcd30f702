// A class that lives in a shared object of its own, loaded by the run-time class test with dlopen.
#include "platform/afx/CException.h"

class CPluginProbe : public CException {
  DECLARE_DYNCREATE(CPluginProbe)

 public:
  BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* = nullptr) const override {
    return CopyErrorText(L"made by the plug-in", lpszError, nMaxError);
  }
};

IMPLEMENT_DYNCREATE(CPluginProbe, CException)
