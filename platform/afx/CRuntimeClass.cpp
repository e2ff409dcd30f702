// The process-wide registry of run-time classes and the operations of CRuntimeClass.
#include "platform/afx/CRuntimeClass.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/afx/CArchive.h"
#include "platform/afx/CObject.h"
#include "platform/afx/CException.h"
#include "platform/win/Utf8.h"

namespace {

// Process-wide by nature: classes from every loaded shared object meet here. It is never destroyed, so a
// shared object unloaded during exit can still take its classes out.
class ClassRegistry {
 public:
  static ClassRegistry& Instance() {
    // The function-local static is initialised once, even when called concurrently. It therefore
    // exists for the first AFX_CLASSINIT to run, whatever order the shared objects' static
    // initialisers take.
    static ClassRegistry* registry = new ClassRegistry;
    return *registry;
  }

  void Add(CRuntimeClass* pClass) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_classes.push_back(pClass);
  }

  void Remove(CRuntimeClass* pClass) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The search starts from the end and removes only the most recent matching entry. If the same
    // class was registered twice, its earlier entry stays. A class not present leaves the list
    // unchanged.
    for (auto it = m_classes.end(); it != m_classes.begin();) {
      --it;
      if (*it == pClass) {
        m_classes.erase(it);
        return;
      }
    }
  }

  // The latest registration wins, so a plug-in may replace a class of the same name.
  CRuntimeClass* Find(const char* name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Walking from the back gives the latest registration first. Together with Remove taking the
    // last match, an unloaded plug-in uncovers the class it had replaced.
    for (auto it = m_classes.rbegin(); it != m_classes.rend(); ++it) {
      // Names match exactly and case-sensitively, byte for byte.
      if (std::strcmp((*it)->m_lpszClassName, name) == 0) {
        return *it;
      }
    }
    return nullptr;
  }

 private:
  std::mutex m_mutex;
  std::vector<CRuntimeClass*> m_classes;
};

}  // namespace

CObject* CRuntimeClass::CreateObject() const {
  if (m_pfnCreateObject == nullptr) {
    return nullptr;
  }
  return m_pfnCreateObject();
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
  if (pBaseClass == nullptr) {
    return FALSE;
  }
  // The walk starts at the class itself, so every class counts as derived from itself. It ends at
  // the class whose base pointer is null.
  for (const CRuntimeClass* pClass = this; pClass != nullptr; pClass = pClass->m_pBaseClass) {
    if (pClass == pBaseClass) {
      return TRUE;
    }
  }
  return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR lpszClassName) {
  if (lpszClassName == nullptr) {
    return nullptr;
  }
  return ClassRegistry::Instance().Find(lpszClassName);
}

CRuntimeClass* CRuntimeClass::FromName(LPCWSTR lpszClassName) {
  if (lpszClassName == nullptr) {
    return nullptr;
  }
  // The wide name is converted to UTF-8 and looked up by the narrow overload, so both overloads
  // find the same entries.
  return FromName(amwin::ToUtf8(lpszClassName).c_str());
}

CObject* CRuntimeClass::CreateObject(LPCSTR lpszClassName) {
  CRuntimeClass* pClass = FromName(lpszClassName);
  return pClass == nullptr ? nullptr : pClass->CreateObject();
}

CObject* CRuntimeClass::CreateObject(LPCWSTR lpszClassName) {
  CRuntimeClass* pClass = FromName(lpszClassName);
  return pClass == nullptr ? nullptr : pClass->CreateObject();
}

void CRuntimeClass::Store(CArchive& ar) const {
  // The name is written without its terminator, after a 16-bit schema and a 16-bit length. Load
  // reads this same layout.
  WORD nLen = static_cast<WORD>(std::strlen(m_lpszClassName));
  ar << static_cast<WORD>(m_wSchema) << nLen;
  ar.Write(m_lpszClassName, nLen);
}

CRuntimeClass* CRuntimeClass::Load(CArchive& ar, UINT* pwSchemaNum) {
  WORD wSchema = 0;
  WORD nLen = 0;
  ar >> wSchema >> nLen;
  // Class names are identifiers; anything longer is not a class reference.
  char szClassName[64];
  // At most 63 name bytes fit, since one byte is kept for the terminator. A short read also gives
  // null, and then *pwSchemaNum is left untouched.
  if (nLen >= sizeof(szClassName) || ar.Read(szClassName, nLen) != nLen) {
    return nullptr;
  }
  szClassName[nLen] = '\0';
  if (pwSchemaNum != nullptr) {
    *pwSchemaNum = wSchema;
  }
  return FromName(szClassName);
}

AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* pNewClass) : m_pClass(pNewClass) {
  // Runs during the defining object's static initialisation, so the class can be found by name
  // from then on.
  ClassRegistry::Instance().Add(m_pClass);
}

// Runs during that object's static destruction, so the registry never keeps a class whose shared
// object has gone.
AFX_CLASSINIT::~AFX_CLASSINIT() { ClassRegistry::Instance().Remove(m_pClass); }

CObject* AfxDynamicDownCast(CRuntimeClass* pClass, CObject* pObject) {
  // A null object, or one of another class, gives null rather than an exception.
  if (pObject != nullptr && pObject->IsKindOf(pClass)) {
    return pObject;
  }
  return nullptr;
}

CObject* AfxStaticDownCast(CRuntimeClass* pClass, CObject* pObject) {
  // A null object is returned as null without any check. Only a non-null object of the wrong class
  // throws.
  if (pObject != nullptr && !pObject->IsKindOf(pClass)) {
    AfxThrowInvalidArgException();
  }
  return pObject;
}
