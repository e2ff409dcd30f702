// What both table enumerators share: the COM object frame around a TableWalk, for an enumerator interface
// `Interface` (derived from IDispatch) with the identifier `iid`. The enumerators add their own slots.
#pragma once

#include <memory>
#include <new>

#include "fileclassify/ComObjectCount.h"
#include "fileclassify/FerrinClassifyInterfaces.h"
#include "fileclassify/TableWalk.h"

template <class Interface, const IID& iid>
class TableEnumerator : public amcom::AutomationOff<Interface> {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppvObject) override {
    if (ppvObject == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == iid) {
      *ppvObject = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return m_count.Add(); }
  ULONG Release() override {
    const ULONG left = m_count.Drop();
    if (left == 0) delete this;
    return left;
  }
  HRESULT Next(BSTR* pbszName, BSTR* pbszDescription, LONG* pKind) override {
    return m_walk.Next(pbszName, pbszDescription, pKind);
  }
  HRESULT Reset() override {
    m_walk.Reset();
    return S_OK;
  }

 protected:
  explicit TableEnumerator(std::shared_ptr<const FileTypeTable> table) : m_walk(std::move(table)) {}
  virtual ~TableEnumerator() = default;

  // A new enumerator of class `Derived` (count 1) answering `riid` into *ppv.
  template <class Derived>
  static HRESULT MakeOf(std::shared_ptr<const FileTypeTable> table, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    Derived* walker = new (std::nothrow) Derived(std::move(table));
    if (walker == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = walker->QueryInterface(riid, ppv);
    walker->Release();
    return hr;
  }

  TableWalk m_walk;

 private:
  ComObjectCount m_count;
};
