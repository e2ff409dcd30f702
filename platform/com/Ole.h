// OLE on a thread, and OLE's running-object call: OleRun puts an object into its running state through
// IRunnableObject when it has one; an in-process object without it is running already.
#pragma once

#include "platform/com/ComInterfaces.h"

DEFINE_GUID(IID_IRunnableObject, 0x00000126, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

struct IBindCtx;

struct IRunnableObject : public IUnknown {
  virtual HRESULT GetRunningClass(CLSID* lpClsid) = 0;
  virtual HRESULT Run(IBindCtx* pbc) = 0;
  virtual BOOL IsRunning() = 0;
  virtual HRESULT LockRunning(BOOL fLock, BOOL fLastUnlockCloses) = 0;
  virtual HRESULT SetContainedObject(BOOL fContained) = 0;

 protected:
  ~IRunnableObject() = default;
};

// E_INVALIDARG for a null object; S_OK for an object without IRunnableObject; else what its Run answers.
HRESULT OleRun(LPUNKNOWN pUnknown);

// OLE for the calling thread (what drag and drop and data objects need): enters COM in the apartment model.
// S_OK the first time, S_FALSE when the thread has it already; each successful call is paired with
// OleUninitialize. A thread that entered COM multithreaded cannot have OLE: RPC_E_CHANGED_MODE, nothing changes.
HRESULT OleInitialize(LPVOID pvReserved);
// Leaves once; a call on a thread without OLE does nothing.
void OleUninitialize();
