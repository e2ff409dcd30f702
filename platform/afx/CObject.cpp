// CObject: the run-time class of the root and the default, empty, overridables.
#include "platform/afx/CObject.h"

// Defines the root's run-time class record, with schema 0xFFFF marking a class as not
// serialisable, and registers it during static initialisation. IsKindOf and IsSerializable ask the
// most derived class through the virtual GetRuntimeClass, so they answer for the real type of the
// object.
constinit CRuntimeClass CObject::classCObject = {"CObject", static_cast<int32_t>(sizeof(CObject)), 0xFFFF,
                                                 nullptr,   nullptr,                                 nullptr};
static AFX_CLASSINIT afx_classinit_CObject(&CObject::classCObject);

CRuntimeClass* CObject::GetThisClass() { return &classCObject; }

CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

CObject::~CObject() = default;

void CObject::Serialize(CArchive&) {}

void CObject::AssertValid() const {}

void CObject::Dump(CDumpContext&) const {}

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }

BOOL CObject::IsSerializable() const { return GetRuntimeClass()->m_wSchema != 0xFFFF; }
