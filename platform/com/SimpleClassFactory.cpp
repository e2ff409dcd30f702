// The generic class factory of in-process servers.
#include "platform/com/SimpleClassFactory.h"

#include <new>

namespace amcom {

// The factory starts with the one reference its constructor gives it, and a successful
// QueryInterface adds a second. The Release below drops the construction reference, so on success
// the caller holds the only one. On failure the count reaches zero and the factory is deleted
// before the error is returned.
HRESULT SimpleClassFactory::Make(CreateFunction create, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  SimpleClassFactory* factory = new (std::nothrow) SimpleClassFactory(create);
  if (factory == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();
  return hr;
}

HRESULT SimpleClassFactory::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    *ppvObject = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *ppvObject = nullptr;
  return E_NOINTERFACE;
}

ULONG SimpleClassFactory::AddRef() { return ++m_refs; }

// The count is read from the decrement's own result, not from m_refs again, so two threads
// releasing at once cannot both see zero.
ULONG SimpleClassFactory::Release() {
  const ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

HRESULT SimpleClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  *ppvObject = nullptr;
  // Aggregation is refused before the creation function runs, so no object is made; *ppvObject has
  // already been cleared.
  if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
  return m_create(riid, ppvObject);
}

// Modules are never unloaded, so there is nothing to hold.
HRESULT SimpleClassFactory::LockServer(BOOL /*fLock*/) { return S_OK; }

}  // namespace amcom
