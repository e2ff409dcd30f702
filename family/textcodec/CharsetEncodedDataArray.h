// The text of one body part as the content agents keep it: the transfer-decoded bytes in the part's charset,
// held in CCharsetEncodedString runs (one per charset), with their decoded form on demand, conversion of inserted
// text (banners, footers) into the body's charset, and the switch of the whole body to UTF-8.
//
// A body arrives block by block through Init(data, charset, more): blocks with `more` set accumulate, the block
// with `more` clear completes the body; the next Init after a completed body starts a new one. The bytes are
// written to the first string's archive file by PushBodyDataToDisk, which is the decoded temporary file that the
// classifier examines (GetPString()->GetEncodedArchiveFilename()).
#pragma once

#include <memory>
#include <vector>

#include "family/bytebuf/BufferEx.h"
#include "family/textcodec/CharsetEncodedString.h"

class CCharsetEncodedDataArray {
 public:
  // The encoding kinds of TestRequiresCharsetModification: a caller starts with kKindUnknown and passes the same
  // variable to every test of one body, so the body's charset is examined once.
  static constexpr int kKindUnicode = 0;     // any text fits
  static constexpr int kKindCharset = 1;     // a charset ICU knows: the text must be representable in it
  static constexpr int kKindUndeclared = 2;  // no usable charset: only ASCII text fits
  static constexpr int kKindUnknown = 3;
  static constexpr int kKindWideUnicode = 4;  // UTF-16 or UTF-32: text converted apart cannot join the body

  CCharsetEncodedDataArray();
  CCharsetEncodedDataArray(const CCharsetEncodedDataArray& other);  // deep copy
  CCharsetEncodedDataArray& operator=(const CCharsetEncodedDataArray& other);
  virtual ~CCharsetEncodedDataArray();

  BOOL Init(const CBufferEx<char>& data, const CBufferEx<char>& charset, bool more);
  // The same, taking the block's storage where it can (the first block of a body).
  BOOL Init(CBufferEx<char>&& data, const CBufferEx<char>& charset, bool more);

  // Brings bytes that were let go after a push back from the archive file; FALSE when that file cannot be read.
  BOOL UpdateBodyDataFromDisk();
  // Writes the bytes to the archive files (a large body then leaves memory); FALSE when a file cannot be written.
  BOOL PushBodyDataToDisk();

  // Append the whole body to `out`.
  void GetDecodedDataAsUTF8(CBufferEx<char>& out) const;
  void GetDecodedDataAsUnicode(CBufferEx<wchar_t>& out) const;
  void GetEncodedData(CBufferEx<char>& out) const;

  // Whether `text` cannot be written in the body's charset (so the body must change to UTF-8 to take it).
  // `kind` is in/out: kKindUnknown makes the charset be examined and the kind stored there.
  BOOL TestRequiresCharsetModification(const wchar_t* text, int& kind) const;
  BOOL TestRequiresCharsetModification(const CBufferEx<wchar_t>& text, int& kind) const;

  // Converts `text` into the body's charset, keeps it as body bytes and appends it to `out`.
  BOOL Encode(const wchar_t* text, CBufferEx<char>& out);
  BOOL Encode(const CBufferEx<wchar_t>& text, CBufferEx<char>& out);

  // Converts every string to UTF-8; the charset becomes "utf-8".
  BOOL ChangeToUTF8Encoding();
  // The body's charset (that of its last string, or the one it was made with).
  CBufferEx<char> GetCharset() const;
  // Removes every string (and its archive file); the charset stays.
  void Delete();
  // A new, empty array with the same charset; the caller owns it.
  CCharsetEncodedDataArray* CloneEmpty() const;

  // The string at `index` (the first by default), or null.
  CCharsetEncodedString* GetPString(int index = 0) const;
  int GetSize() const { return static_cast<int>(m_Strings.size()); }

  // Bodies above this many bytes leave memory after a push (see CCharsetEncodedString).
  void SetMemoryLimit(int bytes);

 private:
  CCharsetEncodedString& StringFor(const CBufferEx<char>& charset);

  std::vector<std::unique_ptr<CCharsetEncodedString>> m_Strings;
  CBufferEx<char> m_Charset;
  bool m_bComplete = false;  // the last Init had `more` clear
  int m_nMemoryLimit = CCharsetEncodedString::kDefaultMemoryLimit;
};
