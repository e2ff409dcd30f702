// Magic-number comparison against the head and tail buffers of a file.
#include "fileclassify/CMagicNumber.h"

#include <cstring>

namespace {

bool SameAt(const uint8_t* buffer, uint32_t length, uint64_t offset, const CMagicNumber::Part& part) {
  if (offset + part.size > length) return false;
  return std::memcmp(buffer + offset, part.bytes.data(), part.size) == 0;
}

}  // namespace

bool CMagicNumber::Matches(const uint8_t* head, uint32_t headLength, const uint8_t* tail, uint32_t tailLength) const {
  switch (m_kind) {
    case kStart:
      return SameAt(head, headLength, m_first.offset, m_first);
    case kEnd:
      // The offset counts back from the end; it must lie within what was read and leave room for the bytes.
      if (m_first.offset < m_first.size || m_first.offset > tailLength) return false;
      return SameAt(tail, tailLength, tailLength - m_first.offset, m_first);
    case kTwo:
      // The second offset counts from 1; the loader refuses 0.
      return SameAt(head, headLength, m_first.offset, m_first) &&
             SameAt(head, headLength, uint64_t{m_second.offset} - 1, m_second);
  }
  return false;
}
