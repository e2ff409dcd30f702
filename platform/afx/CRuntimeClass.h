// Run-time class information: the name, size, schema and base of a class derived from CObject, and
// creation of objects by class name. Every class declared with the DYNAMIC/DYNCREATE/SERIAL macros is
// entered into one process-wide registry when the shared object that defines it is loaded, and leaves it
// when that shared object is unloaded, so a class of a plug-in can be created by name from anywhere.
#pragma once

#include "platform/win/WinTypes.h"

class CObject;
class CArchive;

struct CRuntimeClass {
  LPCSTR m_lpszClassName;
  int32_t m_nObjectSize;
  UINT m_wSchema;  // 0xFFFF for classes that cannot be serialised
  CObject* (*m_pfnCreateObject)();
  CRuntimeClass* m_pBaseClass;  // null for CObject
  CRuntimeClass* m_pNextClass;  // unused; kept for code that walks it expecting null

  // A new object of this class, or null when the class has no creation function.
  CObject* CreateObject() const;
  BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;

  // The most recently registered class of that name, or null.
  static CRuntimeClass* FromName(LPCSTR lpszClassName);
  static CRuntimeClass* FromName(LPCWSTR lpszClassName);
  static CObject* CreateObject(LPCSTR lpszClassName);
  static CObject* CreateObject(LPCWSTR lpszClassName);

  // Archive form of a class reference: WORD schema, WORD name length, name bytes.
  void Store(CArchive& ar) const;
  // Reads a class reference; null when no class of that name is registered. *pwSchemaNum gets the schema read.
  static CRuntimeClass* Load(CArchive& ar, UINT* pwSchemaNum);
};

// Enters a class into the registry for the lifetime of the object; one static instance per class.
class AFX_CLASSINIT {
 public:
  explicit AFX_CLASSINIT(CRuntimeClass* pNewClass);
  ~AFX_CLASSINIT();
  AFX_CLASSINIT(const AFX_CLASSINIT&) = delete;
  AFX_CLASSINIT& operator=(const AFX_CLASSINIT&) = delete;

 private:
  CRuntimeClass* m_pClass;
};

// Marks a schema under which older archive versions are still accepted (see CArchive::GetObjectSchema).
#define VERSIONABLE_SCHEMA (0x80000000u)

#define RUNTIME_CLASS(class_name) (class_name::GetThisClass())

#define DECLARE_DYNAMIC(class_name)           \
 public:                                      \
  static CRuntimeClass class##class_name;     \
  static CRuntimeClass* GetThisClass();       \
  CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define DECLARE_SERIAL(class_name) \
  DECLARE_DYNCREATE(class_name)    \
  friend CArchive& operator>>(CArchive& ar, class_name*& pOb);

// The class data is constant-initialised (constinit: no code runs for it), so RUNTIME_CLASS is usable from any
// static initialiser; only the registry entry waits for the defining object's own initialisation.
#define AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, pfnNew)                      \
  constinit CRuntimeClass class_name::class##class_name = {#class_name,                                  \
                                                           static_cast<int32_t>(sizeof(class_name)),     \
                                                           (wSchema), (pfnNew),                          \
                                                           &base_class_name::class##base_class_name,     \
                                                           nullptr};                                     \
  CRuntimeClass* class_name::GetThisClass() { return &class_name::class##class_name; }                 \
  CRuntimeClass* class_name::GetRuntimeClass() const { return &class_name::class##class_name; }        \
  static AFX_CLASSINIT afx_classinit_##class_name(&class_name::class##class_name);

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                 \
  CObject* class_name::CreateObject() { return new class_name; }         \
  AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema)                                       \
  CObject* class_name::CreateObject() { return new class_name; }                                     \
  AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, class_name::CreateObject)          \
  CArchive& operator>>(CArchive& ar, class_name*& pOb) {                                             \
    pOb = static_cast<class_name*>(AfxReadObject(ar, RUNTIME_CLASS(class_name)));                      \
    return ar;                                                                                       \
  }

// Checked casts between classes with run-time class information.
#define DYNAMIC_DOWNCAST(class_name, object) \
  (static_cast<class_name*>(AfxDynamicDownCast(RUNTIME_CLASS(class_name), (object))))
// Throws CInvalidArgException when the object is not of the class (null passes through).
#define STATIC_DOWNCAST(class_name, object) \
  (static_cast<class_name*>(AfxStaticDownCast(RUNTIME_CLASS(class_name), (object))))

CObject* AfxDynamicDownCast(CRuntimeClass* pClass, CObject* pObject);
// CArchive::ReadObject, for IMPLEMENT_SERIAL without the archive's header.
CObject* AfxReadObject(CArchive& ar, const CRuntimeClass* pClassRefRequested);
CObject* AfxStaticDownCast(CRuntimeClass* pClass, CObject* pObject);
