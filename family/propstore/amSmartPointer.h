// The owning pointer to a reference-counted object (amEvent and its kinds): making one from a pointer or a
// copy adds a reference, dropping or replacing one removes it; the object deletes itself with its last
// reference.
#pragma once

#include <utility>

template <class T>
class amSmartPointer {
 public:
  amSmartPointer() = default;
  amSmartPointer(T* pObject) : m_pObject(pObject) {  // NOLINT: converting on purpose, as with a raw pointer
    if (m_pObject != nullptr) m_pObject->AddRef();
  }
  amSmartPointer(const amSmartPointer& other) : amSmartPointer(other.m_pObject) {}
  amSmartPointer(amSmartPointer&& other) noexcept : m_pObject(std::exchange(other.m_pObject, nullptr)) {}
  template <class U>
  amSmartPointer(const amSmartPointer<U>& other) : amSmartPointer(other.get()) {}
  ~amSmartPointer() { Release(); }

  amSmartPointer& operator=(const amSmartPointer& other) {
    Reset(other.m_pObject);
    return *this;
  }
  amSmartPointer& operator=(amSmartPointer&& other) noexcept {
    if (this != &other) {
      Release();
      m_pObject = std::exchange(other.m_pObject, nullptr);
    }
    return *this;
  }
  amSmartPointer& operator=(T* pObject) {
    Reset(pObject);
    return *this;
  }

  // Drops the reference held (if any) and clears the pointer.
  void Release() {
    T* object = std::exchange(m_pObject, nullptr);
    if (object != nullptr) object->RemoveRef();
  }

  T* get() const { return m_pObject; }
  T* operator->() const { return m_pObject; }
  T& operator*() const { return *m_pObject; }
  explicit operator bool() const { return m_pObject != nullptr; }

 private:
  // The new reference is taken before the old one goes, so assigning an object to itself is safe.
  void Reset(T* pObject) {
    if (pObject != nullptr) pObject->AddRef();
    T* old = std::exchange(m_pObject, pObject);
    if (old != nullptr) old->RemoveRef();
  }

  T* m_pObject = nullptr;
};
