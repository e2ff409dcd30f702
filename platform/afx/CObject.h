// The root of the class library's classes: run-time class information, kind tests and serialisation.
// Objects are not copyable through CObject; a derived class that wants copies writes its own.
#pragma once

#include "platform/afx/CRuntimeClass.h"

// Diagnostic dumps are not kept on this platform; the type exists so that Dump overrides compile.
class CDumpContext;

class CObject {
 public:
  static CRuntimeClass classCObject;
  static CRuntimeClass* GetThisClass();

  virtual CRuntimeClass* GetRuntimeClass() const;
  virtual ~CObject();

  virtual void Serialize(CArchive& ar);
  virtual void AssertValid() const;
  virtual void Dump(CDumpContext& dc) const;

  BOOL IsKindOf(const CRuntimeClass* pClass) const;
  BOOL IsSerializable() const;

  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;

 protected:
  CObject() = default;
};
