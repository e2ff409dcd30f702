// An array of pointers that owns what it holds: elements added are deleted by RemoveAll and by the
// destructor; Detach hands one back to the caller. Search results arrive in one of these.
#pragma once

#include <cstddef>
#include <vector>

template <typename T>
class CamTypedPtrArray {
 public:
  CamTypedPtrArray() = default;
  ~CamTypedPtrArray() { RemoveAll(); }
  CamTypedPtrArray(const CamTypedPtrArray&) = delete;
  CamTypedPtrArray& operator=(const CamTypedPtrArray&) = delete;

  // Takes ownership.
  void Add(T* element) { m_Elements.push_back(element); }
  int GetSize() const { return static_cast<int>(m_Elements.size()); }
  T* GetAt(int index) const { return m_Elements.at(static_cast<size_t>(index)); }
  // Deletes every element.
  void RemoveAll() {
    for (T* element : m_Elements) delete element;
    m_Elements.clear();
  }
  // Gives the element at index back to the caller and removes it from the array.
  T* Detach(int index) {
    T* element = m_Elements.at(static_cast<size_t>(index));
    m_Elements.erase(m_Elements.begin() + index);
    return element;
  }

 private:
  std::vector<T*> m_Elements;
};
