// What a classification host knows about an attachment it hands to a parser: whether the parser may re-decode
// the bytes in the charset the document declares (the host decoded them as the ANSI code page), and the offset
// after which no text of the document should be taken. A plain value object owned by the host.
#pragma once

#include <cstdint>

class CAttachmentDecodingMetaData {
 public:
  CAttachmentDecodingMetaData() = default;
  virtual ~CAttachmentDecodingMetaData() = default;

  bool GetConvertDeclaredCharset() const { return m_convertDeclaredCharset; }
  void SetConvertDeclaredCharset(bool convert) { m_convertDeclaredCharset = convert; }

  // Byte offset into the document; text runs starting at or after it are not taken. Default: no limit.
  int32_t GetTextEndOffset() const { return m_textEndOffset; }
  void SetTextEndOffset(int32_t offset) { m_textEndOffset = offset; }

 private:
  bool m_convertDeclaredCharset = false;
  int32_t m_textEndOffset = INT32_MAX;
};
