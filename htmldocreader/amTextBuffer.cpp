// The results' text buffers.
#include "htmldocreader/amTextBuffer.h"

#include <new>

namespace {

// Below this a buffer is not worth a mapping of its own.
constexpr size_t kLargeFrom = size_t(1) << 20;

}  // namespace

amTextBuffer::amTextBuffer(size_t bytes) {
  if (bytes >= kLargeFrom) {
    m_large = CLargeBlock(bytes);
    m_data = m_large.Data();
    if (m_data == nullptr) throw std::bad_alloc();
    return;  // a fresh mapping reads as zeros: writing the terminator would fault in a page no text may reach
  }
  m_small.reset(new char[bytes == 0 ? 1 : bytes]);
  m_data = m_small.get();
  m_data[0] = '\0';
}
