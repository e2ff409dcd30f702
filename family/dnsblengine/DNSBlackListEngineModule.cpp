// The entry points of the engine's in-process server module.
#include <string>

#include "family/dnsblengine/DNSBlackListEngine.h"
#include "platform/com/ComApi.h"
#include "platform/com/ServerRegistration.h"
#include "platform/com/SimpleClassFactory.h"

// Only one class is served; *ppv is cleared first so it is null on the early returns, and the
// factory builds engines through DNSBlackListEngine::Create.
extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (rclsid != CLSID_DNSBlackListEngine) return CLASS_E_CLASSNOTAVAILABLE;
  return amcom::SimpleClassFactory::Make(&DNSBlackListEngine::Create, riid, ppv);
}

extern "C" HRESULT DllRegisterServer() {
  // The module path is found from the address of one of its own functions, so the registration
  // names the file this code was loaded from.
  const std::string self = amcom::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
  return amcom::RegisterInprocServer(CLSID_DNSBlackListEngine, self, L"DNS Black List Engine");
}

extern "C" HRESULT DllUnregisterServer() { return amcom::UnregisterInprocServer(CLSID_DNSBlackListEngine); }
