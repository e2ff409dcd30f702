// The two interfaces every COM object and in-process server of the system speaks: IUnknown and
// IClassFactory, with their well-known identifiers. Objects are freed through Release, never by delete.
#pragma once

#include "platform/win/Guid.h"
#include "platform/win/WinTypes.h"

DEFINE_GUID(IID_IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

typedef IUnknown* LPUNKNOWN;

struct IClassFactory : public IUnknown {
  // A new object of the factory's class, asked for by interface. Aggregation is not supported:
  // a non-null outer object gives CLASS_E_NOAGGREGATION.
  virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
  virtual HRESULT LockServer(BOOL fLock) = 0;

 protected:
  ~IClassFactory() = default;
};

typedef IClassFactory* LPCLASSFACTORY;
