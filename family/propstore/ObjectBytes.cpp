// Objects of any creatable class as bytes, and copies made through them.
#include "family/propstore/ObjectBytes.h"

#include <exception>
#include <memory>

#include "family/propstore/ByteBufferFile.h"
#include "platform/afx/CArchive.h"

std::vector<BYTE> ObjectToBytes(const CObject& object) {
  // What could not be created by name could never be loaded back.
  if (object.GetRuntimeClass()->m_pfnCreateObject == nullptr) {
    AfxThrowArchiveException(CArchiveException::badClass);
  }
  ByteBufferFile file;
  CArchive ar(&file, CArchive::store);
  // Serialize is not const in the class library; storing does not change the object.
  const_cast<CObject&>(object).Serialize(ar);
  ar.Close();
  return file.TakeBytes();
}

CObject* ObjectFromBytes(const CStringA& className, const std::vector<BYTE>& bytes, int nDepth) {
  CRuntimeClass* pClass = CRuntimeClass::FromName(className.GetString());
  if (pClass == nullptr || pClass->m_pfnCreateObject == nullptr) {
    AfxThrowArchiveException(CArchiveException::badClass);
  }
  std::unique_ptr<CObject> pObject(pClass->CreateObject());
  if (pObject == nullptr) {
    AfxThrowArchiveException(CArchiveException::badClass);
  }
  ByteBufferFile file(bytes.data(), bytes.size(), nDepth);
  try {
    CArchive ar(&file, CArchive::load);
    pObject->Serialize(ar);
    ar.Close();  // gives unread buffered bytes back, so the position is what Serialize used
  } catch (const CArchiveException&) {
    throw;
  } catch (const CException&) {
    AfxThrowArchiveException(CArchiveException::genericException);
  } catch (const std::exception&) {
    AfxThrowArchiveException(CArchiveException::genericException);
  }
  if (file.GetPosition() != file.GetLength()) {
    AfxThrowArchiveException(CArchiveException::genericException);
  }
  return pObject.release();
}

CObject* CloneObject(const CObject& object) {
  try {
    std::vector<BYTE> bytes = ObjectToBytes(object);
    return ObjectFromBytes(CStringA(object.GetRuntimeClass()->m_lpszClassName), bytes, 0);
  } catch (const CException&) {
    return nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
}
