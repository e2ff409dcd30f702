// The byte-order marks that files of the system begin with, and recognising them.
#pragma once

#include <cstddef>

#include "platform/win/WinTypes.h"

class CharacterEncoding {
 public:
  enum Encoding { Unknown, UTF8, UNICODE_LE };

  static constexpr BYTE UTF8ByteOrderMark[] = {0xEF, 0xBB, 0xBF};
  static constexpr size_t UTF8ByteOrderMarkLen = sizeof UTF8ByteOrderMark;
  // UTF-16 little-endian, which Windows calls Unicode.
  static constexpr BYTE UNICODEByteOrderMark[] = {0xFF, 0xFE};
  static constexpr size_t UNICODEByteOrderMarkLen = sizeof UNICODEByteOrderMark;

  static bool hasUTF8ByteOrderMark(const void* data, size_t length);
  static bool hasUNICODEByteOrderMark(const void* data, size_t length);
  // The encoding that the data's byte-order mark names; Unknown without one.
  static Encoding detect(const void* data, size_t length);
  // The length of the data's byte-order mark, 0 without one.
  static size_t byteOrderMarkLength(const void* data, size_t length);
};
