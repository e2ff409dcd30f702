// A class factory for in-process servers whose objects need nothing but a creation function.
// A server's DllGetClassObject makes one per call with `new` and hands it out through QueryInterface.
#pragma once

#include <atomic>

#include "platform/com/ComApi.h"

namespace amcom {

class SimpleClassFactory : public IClassFactory {
 public:
  // Creates a new object and answers its QueryInterface(riid, ppv); the object's own reference is
  // then released, so on success *ppv holds the only one.
  typedef HRESULT (*CreateFunction)(REFIID riid, void** ppv);

  explicit SimpleClassFactory(CreateFunction create) : m_create(create) {}

  // Answers `riid` from a fresh factory, or the error; the usual body of DllGetClassObject once the
  // class identifier has been checked.
  static HRESULT Make(CreateFunction create, REFIID riid, void** ppv);

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
  HRESULT LockServer(BOOL fLock) override;

 private:
  virtual ~SimpleClassFactory() = default;

  CreateFunction m_create;
  std::atomic<ULONG> m_refs{1};
};

}  // namespace amcom
