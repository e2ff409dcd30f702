// A run of text kept as bytes in its charset, read out as wide text or UTF-8 (see CharsetConvert.h for how each
// kind of charset is read). A string can keep its bytes in a file of its own (its "archive file", made under the
// installation's "tmp" folder): PushToDisk writes them there and, for strings above the memory limit, lets the
// memory go; UpdateFromDisk brings them back. The file is deleted with the string.
#pragma once

#include <string_view>

#include "family/bytebuf/BufferEx.h"
#include "platform/afx/CString.h"
#include "platform/win/WinTypes.h"

class CCharsetEncodedString {
 public:
  static constexpr int kDefaultMemoryLimit = 1024 * 1024;

  CCharsetEncodedString();
  CCharsetEncodedString(const char* bytes, int length, const char* charset);
  // A copy has the bytes and the charset but no archive file of its own until it is pushed.
  CCharsetEncodedString(const CCharsetEncodedString& other);
  CCharsetEncodedString& operator=(const CCharsetEncodedString& other);
  // A move takes the archive file along.
  CCharsetEncodedString(CCharsetEncodedString&& other) noexcept;
  CCharsetEncodedString& operator=(CCharsetEncodedString&& other) noexcept;
  virtual ~CCharsetEncodedString();

  void SetCharset(const char* charset);
  const CBufferEx<char>& GetCharset() const { return m_Charset; }

  // Appends bytes in the string's charset.
  void AddBytes(const char* bytes, int length);
  // The same for a buffer the caller gives up: an empty string takes its storage instead of a copy.
  void AddBytes(CBufferEx<char>&& bytes);
  // Appends text converted into the charset; FALSE when a character had to be substituted.
  virtual BOOL AddText(const wchar_t* text, int length);
  void Empty();
  BOOL IsEmpty() const;
  int GetLength() const;  // in bytes

  // Append to `out`; a string whose bytes are on disk reads them from there.
  void GetEncodedData(CBufferEx<char>& out) const;
  void GetDecodedDataAsUnicode(CBufferEx<wchar_t>& out) const;
  void GetDecodedDataAsUTF8(CBufferEx<char>& out) const;

  // The bytes, without a copy, while they are in memory (false when only the archive file has them); valid
  // until the string changes.
  bool BytesInMemory(std::string_view& bytes) const;

  // Converts the bytes to UTF-8 and makes the charset "utf-8".
  BOOL ChangeToUTF8Encoding();

  BOOL PushToDisk();
  BOOL UpdateFromDisk();
  // The archive file's path; empty before the first push.
  CStringW GetEncodedArchiveFilename() const;
  void SetMemoryLimit(int bytes) { m_nMemoryLimit = bytes; }

 protected:
  // The bytes; when they are only in the archive file they are read into `scratch`.
  const CBufferEx<char>& View(CBufferEx<char>& scratch) const;
  // The bytes for changing, brought back into memory first; null when the archive file cannot be read.
  CBufferEx<char>* MutableBytes();

 private:
  void DropArchiveFile();
  BOOL ReadArchiveFile(CBufferEx<char>& into) const;

  CBufferEx<char> m_Charset;
  CBufferEx<char> m_Data;
  CStringW m_ArchiveFile;
  bool m_bOnDiskOnly = false;  // m_Data was let go after a push
  bool m_bDirty = true;        // m_Data changed since the last push
  int m_nMemoryLimit = kDefaultMemoryLimit;
};
