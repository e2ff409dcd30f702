// An allocator that takes a container's storage from a results object's pool: the record lists of a large
// document then fill huge pages instead of faulting in the heap a page at a time. Nothing is given back before
// the pool goes (a container's outgrown storage stays until then, less than the storage it has now).
#pragma once

#include <cstddef>

#include "htmldocreader/amTextPool.h"

template <class T>
class amPoolAllocator {
 public:
  using value_type = T;

  explicit amPoolAllocator(amTextPool& pool) : m_pool(&pool) {}
  template <class U>
  amPoolAllocator(const amPoolAllocator<U>& other) : m_pool(other.Pool()) {}

  T* allocate(size_t count) { return static_cast<T*>(m_pool->Allocate(count * sizeof(T), alignof(T))); }
  void deallocate(T*, size_t) {}

  amTextPool* Pool() const { return m_pool; }
  template <class U>
  bool operator==(const amPoolAllocator<U>& other) const { return m_pool == other.Pool(); }

 private:
  amTextPool* m_pool;
};
