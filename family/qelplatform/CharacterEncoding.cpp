// Byte-order marks; see CharacterEncoding.h.
#include "family/qelplatform/CharacterEncoding.h"

#include <cstring>

// A null pointer, or data shorter than the mark, gives false before memcmp would read past the
// data.
bool CharacterEncoding::hasUTF8ByteOrderMark(const void* data, size_t length) {
  return data != nullptr && length >= UTF8ByteOrderMarkLen &&
         std::memcmp(data, UTF8ByteOrderMark, UTF8ByteOrderMarkLen) == 0;
}

bool CharacterEncoding::hasUNICODEByteOrderMark(const void* data, size_t length) {
  return data != nullptr && length >= UNICODEByteOrderMarkLen &&
         std::memcmp(data, UNICODEByteOrderMark, UNICODEByteOrderMarkLen) == 0;
}

CharacterEncoding::Encoding CharacterEncoding::detect(const void* data, size_t length) {
  if (hasUTF8ByteOrderMark(data, length)) return UTF8;
  if (hasUNICODEByteOrderMark(data, length)) return UNICODE_LE;
  return Unknown;
}

// The number of bytes to skip to reach the text: 3 for data that starts with the UTF-8 mark, 2 for
// the UTF-16 mark and 0 without one, including for null or empty data.
size_t CharacterEncoding::byteOrderMarkLength(const void* data, size_t length) {
  switch (detect(data, length)) {
    case UTF8: return UTF8ByteOrderMarkLen;
    case UNICODE_LE: return UNICODEByteOrderMarkLen;
    default: return 0;
  }
}
