// Per-thread COM entry counts and creation of objects from registered in-process servers.
#include "platform/com/ComApi.h"

#include "platform/com/ServerModuleTable.h"
#include "platform/com/ServerRegistration.h"
#include "platform/registry/Registry.h"

namespace {

// Entering COM is a property of the thread, as on Windows.
struct ThreadComState {
  // count is the number of unmatched entries. model is fixed by the first entry and checked
  // against later ones.
  unsigned count = 0;
  DWORD model = COINIT_APARTMENTTHREADED;
};
// thread_local gives each thread its own count and model.
thread_local ThreadComState t_com;

// Only the apartment bit decides the model, so other flags do not change it. For example, 0x2 |
// COINIT_DISABLE_OLE1DDE (0x6) still yields 0x2.
DWORD ModelOf(DWORD coInit) { return coInit & COINIT_APARTMENTTHREADED; }

}  // namespace

HRESULT CoInitializeEx(LPVOID /*pvReserved*/, DWORD dwCoInit) {
  const DWORD model = ModelOf(dwCoInit);
  if (t_com.count > 0) {
    // A model mismatch returns without counting, so no CoUninitialize is owed for it.
    if (t_com.model != model) return RPC_E_CHANGED_MODE;
    ++t_com.count;
    return S_FALSE;
  }
  t_com.model = model;
  t_com.count = 1;
  return S_OK;
}

HRESULT CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  // The guard keeps an unpaired call from wrapping the unsigned count.
  if (t_com.count > 0) --t_com.count;
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID /*pvReserved*/, REFIID riid, LPVOID* ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (t_com.count == 0) return CO_E_NOTINITIALIZED;
  if ((dwClsContext & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  const std::string path = amcom::RegisteredServerPath(rclsid);
  if (path.empty()) return REGDB_E_CLASSNOTREG;
  LPFNGETCLASSOBJECT entry = nullptr;
  // The module table loads the shared object and finds its entry point. Its failure code is passed
  // up unchanged.
  const HRESULT hr = amcom::ServerModuleTable::Instance().GetEntryPoint(path, entry);
  if (FAILED(hr)) return hr;
  return entry(rclsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  // The class object is always asked for as IClassFactory, whatever riid the caller wants.
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  // Guards against an entry point that reports success but hands back nothing.
  if (factory == nullptr) return E_UNEXPECTED;
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  // The factory reference is dropped on success and failure alike.
  factory->Release();
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
  if (lpszProgID == nullptr || lpclsid == nullptr) return E_INVALIDARG;
  *lpclsid = GUID_NULL;
  const std::wstring subKey = std::wstring(lpszProgID) + L"\\CLSID";
  // 64 wide characters leave room for a braced GUID string of 38 characters plus its terminator.
  wchar_t text[64] = {};
  // RegGetValueW takes and returns a size in bytes, not in characters.
  DWORD bytes = sizeof(text);
  if (RegGetValueW(HKEY_CLASSES_ROOT, subKey.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, text, &bytes) !=
      ERROR_SUCCESS) {
    return CO_E_CLASSSTRING;
  }
  // Any text that does not parse as a GUID is reported as CO_E_CLASSSTRING, the same as a missing
  // key.
  return SUCCEEDED(CLSIDFromString(text, lpclsid)) ? S_OK : CO_E_CLASSSTRING;
}
