// The charset-aware text of one body part for the content agents: owns the textcodec data array that keeps the
// part's bytes, their charset and their decoded form, and forwards to it.
#pragma once

#include <memory>

#include "family/bytebuf/BufferEx.h"
#include "family/textcodec/CharsetEncodedDataArray.h"

class CBodyTextManager {
 public:
  CBodyTextManager();
  CBodyTextManager(const CBodyTextManager& other);  // a deep copy of the text
  CBodyTextManager& operator=(const CBodyTextManager& other);

  // Adds a block of the body in `charset`; `flag` non-zero: more of the body follows.
  virtual void Init(const CBufferEx<char>& data, const CBufferEx<char>& charset, int flag);
  // The same for a block the caller gives up (its storage is kept rather than copied).
  void Take(CBufferEx<char>&& data, const CBufferEx<char>& charset, int flag);
  virtual ~CBodyTextManager();
  // Appends the whole text as UTF-8 to `out`.
  virtual void GetDecodedTextUTF8(CBufferEx<char>& out);
  virtual CCharsetEncodedDataArray* GetEncodedDataArray() { return m_pArray.get(); }
  // The body's bytes in its own charset; empty before Init.
  virtual CBufferEx<char> GetEncodedText();

 private:
  int m_nValue = 0;
  std::unique_ptr<CCharsetEncodedDataArray> m_pArray;
};
