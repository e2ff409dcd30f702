// Storage of the growable buffer: a run of fixed-size elements followed by one zero element, so the content can be
// handed on as a C string while zero elements inside it stay data. The typed operations live in CBufferExT.
#pragma once

#include <memory>

#include "platform/win/WinTypes.h"

class CBufferExBase {
 public:
  ~CBufferExBase();

  // Appends raw bytes, zero bytes included. FALSE (nothing appended) for a negative count or a count that is not a
  // whole number of elements; a null pointer with a count of 0 is a no-op.
  BOOL Add(const void* bytes, int byteCount);

  int GetLength() const { return m_length; }  // in elements
  int GetByteLength() const { return m_length * m_elementSize; }
  int GetAllocLength() const { return m_capacity; }
  BOOL IsEmpty() const { return m_length == 0; }
  const void* GetRawData() const;  // never null; the content and its terminator

  // Length 0; the storage is kept for reuse (FreeExtra gives it back).
  void Empty();
  void FreeExtra();
  void Preallocate(int elements);

  // The longest content a buffer of this element size can hold; growing past it throws std::length_error.
  int MaxLength() const;

 protected:
  explicit CBufferExBase(int elementSize);
  // Copies and moves only between buffers of one element type (through CBufferExT).
  CBufferExBase(const CBufferExBase& other);
  CBufferExBase(CBufferExBase&& other) noexcept;
  CBufferExBase& operator=(const CBufferExBase& other);
  CBufferExBase& operator=(CBufferExBase&& other) noexcept;

  // Null while nothing was ever allocated.
  unsigned char* RawData() { return m_storage.get(); }
  const unsigned char* RawData() const { return m_storage.get(); }

  // Capacity at least `elements`; the content is kept and new space is zero-filled.
  void Reserve(int elements);
  // Sets the length (growing the capacity when needed) and writes the terminator. Elements past it stay as they were.
  void SetRawLength(int elements);
  // Whether `p` points into this buffer's storage, so that a growing copy must not read it after reallocating.
  bool Aliases(const void* p) const;
  void SwapStorage(CBufferExBase& other) noexcept;

 private:
  // Reserve for a caller that writes elements [length, written) at once: that part is not zero-filled first.
  void Grow(int elements, int written);

  std::unique_ptr<unsigned char[]> m_storage;  // (m_capacity + 1) elements when not null
  int m_length = 0;
  int m_capacity = 0;
  int m_elementSize;
};
