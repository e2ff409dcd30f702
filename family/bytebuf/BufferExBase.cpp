// Storage of the growable buffer: growth, terminator upkeep and raw byte appends.
#include "family/bytebuf/BufferExBase.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <utility>

// Copies only the source's content. ReserveToWrite leaves the first m_length elements unzeroed
// because memcpy fills them at once, and SetRawLength then writes the terminator. An empty source
// allocates nothing, so GetRawData keeps returning the shared empty terminator.
CBufferExBase::CBufferExBase(const CBufferExBase& other) : m_elementSize(other.m_elementSize) {
  if (other.m_length > 0) {
    ReserveToWrite(other.m_length);
    std::memcpy(m_storage.get(), other.m_storage.get(), static_cast<size_t>(other.GetByteLength()));
    SetRawLength(other.m_length);
  }
}

CBufferExBase& CBufferExBase::operator=(const CBufferExBase& other) {
  if (this != &other) {
    // The length is reset first because SetRawLength returns early for a buffer without storage
    // that is given an empty source. A buffer with storage keeps that storage and gets a
    // terminator at 0.
    m_length = 0;
    if (other.m_length > 0) {
      ReserveToWrite(other.m_length);
      std::memcpy(m_storage.get(), other.m_storage.get(), static_cast<size_t>(other.GetByteLength()));
    }
    SetRawLength(other.m_length);
  }
  return *this;
}

BOOL CBufferExBase::Add(const void* bytes, int byteCount) {
  // Zero returns TRUE before the null check, so Add(nullptr, 0) succeeds; a negative count returns
  // FALSE.
  if (byteCount <= 0) return byteCount == 0 ? TRUE : FALSE;
  // With 4-byte elements, a byteCount of 10 gives count 2, and 2 * 4 != 10 returns FALSE with
  // nothing appended.
  const int count = m_elementSize == 1 ? byteCount : byteCount / m_elementSize;
  if (count * m_elementSize != byteCount) return FALSE;
  if (bytes == nullptr) return FALSE;
  // Written as a subtraction so that count + m_length is never computed when it could overflow
  // int.
  if (count > MaxLength() - m_length) throw std::length_error("CBufferEx: content too long");
  const int oldLength = m_length;
  // Sources inside our own storage always take the slower path below, even when there is room.
  if (m_storage && count <= m_capacity - oldLength && !Aliases(bytes)) {
    // Room already there: the common append of a short run.
    unsigned char* end = m_storage.get() + GetByteLength();
    std::memcpy(end, bytes, static_cast<size_t>(byteCount));
    if (m_elementSize == 1) end[byteCount] = 0;  // the terminator
    else std::memset(end + byteCount, 0, static_cast<size_t>(m_elementSize));
    m_length = oldLength + count;
    return TRUE;
  }
  if (Aliases(bytes)) {
    // The source lives in our own storage: remember where, since growing moves it.
    const size_t offset = static_cast<const unsigned char*>(bytes) - m_storage.get();
    // If the room already suffices, Grow returns at once and the memmove works within the current
    // storage.
    Grow(oldLength + count, oldLength + count);
    std::memmove(m_storage.get() + GetByteLength(), m_storage.get() + offset, static_cast<size_t>(byteCount));
  } else {
    Grow(oldLength + count, oldLength + count);
    std::memcpy(m_storage.get() + GetByteLength(), bytes, static_cast<size_t>(byteCount));
  }
  SetRawLength(oldLength + count);
  return TRUE;
}

void CBufferExBase::Empty() {
  if (m_storage) SetRawLength(0);
}

void CBufferExBase::FreeExtra() {
  // Shrinks to exactly length + 1 elements; for example, length 5 with one-byte elements keeps 6
  // bytes. An empty buffer drops its storage entirely.
  if (!m_storage || m_capacity == m_length) return;
  if (m_length == 0) {
    m_storage.reset();
    m_capacity = 0;
    return;
  }
  const size_t bytes = static_cast<size_t>(m_length + 1) * m_elementSize;
  std::unique_ptr<unsigned char[]> smaller(new unsigned char[bytes]);
  std::memcpy(smaller.get(), m_storage.get(), bytes);
  m_storage = std::move(smaller);
  m_capacity = m_length;
}

void CBufferExBase::Preallocate(int elements) {
  // Only ever grows.
  if (elements > m_capacity) Reserve(elements);
}

void CBufferExBase::Reserve(int elements) { Grow(elements, 0); }

void CBufferExBase::ReserveToWrite(int elements) { Grow(elements, elements); }

void CBufferExBase::Grow(int elements, int written) {
  if (elements < 0 || elements > MaxLength()) throw std::length_error("CBufferEx: content too long");
  // A buffer without storage always allocates, even for 0 elements.
  if (m_storage && elements <= m_capacity) return;
  // Growth is 1.5 times with a floor of 16 elements. Capacity 16 needing 17 becomes 24; needing 40
  // becomes exactly 40.
  int capacity = m_capacity + m_capacity / 2;
  if (capacity < 16) capacity = 16;
  if (capacity < elements || capacity > MaxLength()) capacity = elements;
  const size_t bytes = static_cast<size_t>(capacity + 1) * m_elementSize;
  std::unique_ptr<unsigned char[]> grown(new unsigned char[bytes]);
  size_t kept = 0;
  if (m_storage) {
    // The old spare room is copied too, so elements past the length keep their values, as
    // SetRawLength promises.
    kept = static_cast<size_t>(m_capacity + 1) * m_elementSize;
    std::memcpy(grown.get(), m_storage.get(), kept);
  }
  // Only new room that nobody writes at once is zeroed.
  const size_t overwritten = std::max(kept, static_cast<size_t>(written) * m_elementSize);
  std::memset(grown.get() + overwritten, 0, bytes - overwritten);
  m_storage = std::move(grown);
  m_capacity = capacity;
}

void CBufferExBase::SetRawLength(int elements) {
  if (!m_storage || elements > m_capacity) {
    // Setting length 0 on a buffer that never allocated stays allocation-free.
    if (!m_storage && elements == 0) return;
    Reserve(elements);
  }
  m_length = elements;
  unsigned char* terminator = m_storage.get() + static_cast<size_t>(elements) * m_elementSize;
  if (m_elementSize == 1)
    *terminator = 0;
  else
    std::memset(terminator, 0, static_cast<size_t>(m_elementSize));
}

void CBufferExBase::SwapStorage(CBufferExBase& other) noexcept {
  // The element size is not swapped, so both buffers must hold the same element type.
  std::swap(m_storage, other.m_storage);
  std::swap(m_length, other.m_length);
  std::swap(m_capacity, other.m_capacity);
}
