// The creation tests' in-process server: one small class behind ITestCalc, registered by its own
// DllRegisterServer.
#include <atomic>
#include <new>
#include <string>

#include "platform/com/ComApi.h"
#include "platform/com/ServerRegistration.h"
#include "platform/com/SimpleClassFactory.h"
#include "platform/com/tests/testserver/ITestCalc.h"

namespace {

// DllGetClassObject serves one class: for CLSID_TestCalc it passes CreateTestCalc to
// SimpleClassFactory::Make, and any other class, CLSID_TestMissing included, gets
// CLASS_E_CLASSNOTAVAILABLE. A TestCalc starts with one reference held by its creator and deletes
// itself when Release brings the count to zero; its destructor is private, so Release is the only
// way to delete it. DllRegisterServer and DllUnregisterServer write and remove the registration of
// that same CLSID.
class TestCalc : public ITestCalc {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ITestCalc) {
      *ppv = static_cast<ITestCalc*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT Add(LONG a, LONG b, LONG* sum) override {
    if (sum == nullptr) return E_POINTER;
    *sum = a + b;
    return S_OK;
  }
  HRESULT Repeat(BSTR text, LONG times, BSTR* out) override {
    if (out == nullptr) return E_POINTER;
    std::wstring result;
    // Each pass appends SysStringLen units, so embedded nulls are kept; a times of zero or less
    // gives an empty string.
    for (LONG i = 0; i < times; ++i) result.append(text, SysStringLen(text));
    *out = SysAllocStringLen(result.data(), static_cast<UINT>(result.size()));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
  }

 private:
  virtual ~TestCalc() = default;
  std::atomic<ULONG> m_refs{1};
};

HRESULT CreateTestCalc(REFIID riid, void** ppv) {
  TestCalc* calc = new (std::nothrow) TestCalc();
  if (calc == nullptr) return E_OUTOFMEMORY;
  // On success QueryInterface adds the caller's reference and the Release below drops the creation
  // reference, leaving exactly one; on failure that Release deletes the object.
  const HRESULT hr = calc->QueryInterface(riid, ppv);
  calc->Release();
  return hr;
}

}  // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (rclsid != CLSID_TestCalc) return CLASS_E_CLASSNOTAVAILABLE;
  return amcom::SimpleClassFactory::Make(&CreateTestCalc, riid, ppv);
}

extern "C" HRESULT DllRegisterServer() {
  // The registered path is derived from the address of this very function.
  const std::string self = amcom::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
  return amcom::RegisterInprocServer(CLSID_TestCalc, self, L"Test calculator");
}

extern "C" HRESULT DllUnregisterServer() { return amcom::UnregisterInprocServer(CLSID_TestCalc); }
