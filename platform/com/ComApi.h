// Per-thread COM initialisation and object creation by class identifier. In-process servers are
// shared objects named by the registry: HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32, default value
// = path of a shared object exporting DllGetClassObject. A server is loaded on first use and stays
// loaded for the life of the process.
#pragma once

#include "platform/com/ComInterfaces.h"

#ifndef REGDB_E_CLASSNOTREG
#define REGDB_E_CLASSNOTREG (static_cast<HRESULT>(0x80040154u))
#endif
#define REGDB_E_READREGDB (static_cast<HRESULT>(0x80040150u))
#define REGDB_E_WRITEREGDB (static_cast<HRESULT>(0x80040151u))
#define CLASS_E_NOAGGREGATION (static_cast<HRESULT>(0x80040110u))
#define CLASS_E_CLASSNOTAVAILABLE (static_cast<HRESULT>(0x80040111u))
#define CO_E_NOTINITIALIZED (static_cast<HRESULT>(0x800401F0u))
#define CO_E_DLLNOTFOUND (static_cast<HRESULT>(0x8004015Fu))
#define CO_E_ERRORINDLL (static_cast<HRESULT>(0x800401F9u))
#define RPC_E_CHANGED_MODE (static_cast<HRESULT>(0x80010106u))
#define SELFREG_E_CLASS (static_cast<HRESULT>(0x80040201u))

#define CLSCTX_INPROC_SERVER 0x1u
#define CLSCTX_INPROC_HANDLER 0x2u
#define CLSCTX_LOCAL_SERVER 0x4u
#define CLSCTX_REMOTE_SERVER 0x10u
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

#define COINIT_MULTITHREADED 0x0u
#define COINIT_APARTMENTTHREADED 0x2u
#define COINIT_DISABLE_OLE1DDE 0x4u
#define COINIT_SPEED_OVER_MEMORY 0x8u

// The entry point an in-process server exports (extern "C", name "DllGetClassObject").
typedef HRESULT (*LPFNGETCLASSOBJECT)(REFCLSID, REFIID, LPVOID*);

// Enters COM on the calling thread: S_OK the first time, S_FALSE when already entered (each call must
// be paired with CoUninitialize), RPC_E_CHANGED_MODE when entered with the other concurrency model
// (the count is then unchanged). Objects here are all free-threaded; the model only decides that answer.
HRESULT CoInitialize(LPVOID pvReserved);
HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
// Leaves once; a call on a thread that has not entered does nothing.
void CoUninitialize();

// The class object of an in-process server. Only the in-process server context is served: a context
// without CLSCTX_INPROC_SERVER gives REGDB_E_CLASSNOTREG. Errors: CO_E_NOTINITIALIZED on a thread that
// has not entered COM, REGDB_E_CLASSNOTREG when the class has no InprocServer32 entry, CO_E_DLLNOTFOUND
// when the shared object cannot be loaded, CO_E_ERRORINDLL when it has no DllGetClassObject, else what
// DllGetClassObject answers (CLASS_E_CLASSNOTAVAILABLE for a class the module does not serve).
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid, LPVOID* ppv);
// CoGetClassObject, then IClassFactory::CreateInstance; *ppv is null on any failure.
HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);

// The class identifier a ProgID names (HKEY_CLASSES_ROOT\<ProgID>\CLSID); CO_E_CLASSSTRING when the ProgID is
// not registered or names no valid identifier, E_INVALIDARG for null arguments.
HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid);
