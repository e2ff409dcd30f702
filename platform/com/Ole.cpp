// OLE's per-thread count over COM's, and OleRun over IRunnableObject.
#include "platform/com/Ole.h"

#include "platform/com/ComApi.h"

namespace {
// Like COM, OLE is entered per thread.
thread_local unsigned t_oleCount = 0;
}  // namespace

HRESULT OleInitialize(LPVOID pvReserved) {
  const HRESULT hr = CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
  if (FAILED(hr)) return hr;
  return ++t_oleCount == 1 ? S_OK : S_FALSE;
}

void OleUninitialize() {
  if (t_oleCount == 0) return;
  --t_oleCount;
  CoUninitialize();
}

HRESULT OleRun(LPUNKNOWN pUnknown) {
  if (pUnknown == nullptr) return E_INVALIDARG;
  IRunnableObject* runnable = nullptr;
  if (FAILED(pUnknown->QueryInterface(IID_IRunnableObject, reinterpret_cast<void**>(&runnable))) ||
      runnable == nullptr) {
    return S_OK;
  }
  const HRESULT hr = runnable->Run(nullptr);
  runnable->Release();
  return hr;
}
