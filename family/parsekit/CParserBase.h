// The base of the product family's document parsers and of the results they hand out. A parser is reached
// through the virtual operations below, in this order: parse a file, parse a caller's buffer, and the name,
// buffer and length of what it holds. It holds one document buffer at a time: either its own (made by
// CreateBuffer, freed by ResetBuffer or the destructor) or a caller's (borrowed, never freed here).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "family/parsekit/CLargeBlock.h"

class CAttachmentDecodingMetaData;

class CParserBase {
 public:
  explicit CParserBase(const char* name);
  virtual ~CParserBase();
  CParserBase(const CParserBase&) = delete;
  CParserBase& operator=(const CParserBase&) = delete;

  // The results of parsing, owned by the caller, or null. The base parses nothing.
  virtual CParserBase* ParseFile(const char* path, CAttachmentDecodingMetaData* metaData);
  virtual CParserBase* Parse(char* data, int length, CAttachmentDecodingMetaData* metaData);
  virtual const char* GetName() const;
  virtual char* GetBuffer() const;  // null when no buffer is held
  virtual int GetLength() const;

 protected:
  // A buffer of `size` bytes owned by this object, replacing what was held; false (nothing held) when the size
  // is not positive or memory runs out. Its content is not set: the caller fills it (a document's pages are not
  // written twice).
  bool CreateBuffer(int64_t size);
  // Holds a caller's buffer without taking it.
  void BorrowBuffer(char* data, int length);
  // The held length may be set below the buffer's size (the bytes actually read).
  void SetLength(int length) { m_length = length; }
  bool OwnsBuffer() const { return m_owned != nullptr || m_large.Data() != nullptr; }
  // Drops the buffer (freeing it when owned); length 0.
  void ResetBuffer();

 private:
  std::string m_name;
  std::unique_ptr<char[]> m_owned;
  CLargeBlock m_large;  // a large document's buffer instead of m_owned
  char* m_buffer = nullptr;
  int m_length = 0;
};
