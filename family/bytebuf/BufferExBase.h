// Storage of the growable buffer: a run of fixed-size elements followed by one zero element, so the content can be
// handed on as a C string while zero elements inside it stay data. The typed operations live in CBufferExT.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/win/WinTypes.h"

class CBufferExBase {
 public:
  ~CBufferExBase() = default;

  // Appends raw bytes, zero bytes included. FALSE (nothing appended) for a negative count or a count that is not a
  // whole number of elements; a null pointer with a count of 0 is a no-op.
  BOOL Add(const void* bytes, int byteCount);

  int GetLength() const { return m_length; }  // in elements
  int GetByteLength() const { return m_length * m_elementSize; }
  int GetAllocLength() const { return m_capacity; }
  BOOL IsEmpty() const { return m_length == 0; }
  // Never null; the content and its terminator. Inline, as every typed access goes through it.
  const void* GetRawData() const {
    return m_storage ? static_cast<const void*>(m_storage.get()) : static_cast<const void*>(kEmptyTerminator);
  }

  // Length 0; the storage is kept for reuse (FreeExtra gives it back).
  void Empty();
  void FreeExtra();
  void Preallocate(int elements);

  // The longest content a buffer of this element size can hold; growing past it throws std::length_error.
  int MaxLength() const { return m_elementSize == 1 ? INT_MAX - 1 : INT_MAX / m_elementSize - 1; }

 protected:
  explicit CBufferExBase(int elementSize) : m_elementSize(elementSize) {}
  // Copies and moves only between buffers of one element type (through CBufferExT).
  CBufferExBase(const CBufferExBase& other);
  CBufferExBase(CBufferExBase&& other) noexcept
      : m_storage(std::move(other.m_storage)),
        m_length(other.m_length),
        m_capacity(other.m_capacity),
        m_elementSize(other.m_elementSize) {
    other.m_length = 0;
    other.m_capacity = 0;
  }
  CBufferExBase& operator=(const CBufferExBase& other);
  CBufferExBase& operator=(CBufferExBase&& other) noexcept {
    if (this != &other) {
      m_storage = std::move(other.m_storage);
      m_length = other.m_length;
      m_capacity = other.m_capacity;
      other.m_length = 0;
      other.m_capacity = 0;
    }
    return *this;
  }

  // Null while nothing was ever allocated.
  unsigned char* RawData() { return m_storage.get(); }
  const unsigned char* RawData() const { return m_storage.get(); }

  // Capacity at least `elements`; the content is kept and new space is zero-filled.
  void Reserve(int elements);
  // The same for a caller that writes elements [0, elements) next: only new space beyond them is zero-filled.
  void ReserveToWrite(int elements);
  // Sets the length (growing the capacity when needed) and writes the terminator. Elements past it stay as they were.
  void SetRawLength(int elements);
  // Whether `p` points into this buffer's storage, so that a growing copy must not read it after reallocating.
  bool Aliases(const void* p) const {
    if (!m_storage || p == nullptr) return false;
    // Compared as integers: relational comparison of unrelated pointers is unspecified.
    const auto at = reinterpret_cast<uintptr_t>(p);
    const auto begin = reinterpret_cast<uintptr_t>(m_storage.get());
    return at >= begin && at < begin + static_cast<size_t>(m_capacity + 1) * m_elementSize;
  }
  void SwapStorage(CBufferExBase& other) noexcept;

 private:
  // Reserve for a caller that writes elements [length, written) at once: that part is not zero-filled first.
  void Grow(int elements, int written);

  // The terminator of a buffer that never allocated; wide enough for any element size in use.
  alignas(8) static constexpr unsigned char kEmptyTerminator[8] = {};

  std::unique_ptr<unsigned char[]> m_storage;  // (m_capacity + 1) elements when not null
  int m_length = 0;
  int m_capacity = 0;
  int m_elementSize;
};
