// The charset-aware text of one body part for the content agents: owns the textcodec data array that keeps the
// part's bytes, their charset and their decoded form, and forwards to it.
#pragma once

#include <memory>
#include <string_view>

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
  // The whole text as UTF-8 without a copy, when the body's bytes are that text already and stay in memory (one
  // run, not above the memory limit): a view valid until the body changes. False: GetDecodedTextUTF8 gives it.
  // `ascii`, when given and the view is given, is set to whether the text is all ASCII.
  bool DecodedTextView(std::string_view& text, bool* ascii = nullptr) const;
  virtual CCharsetEncodedDataArray* GetEncodedDataArray() { return m_pArray.get(); }
  // The body's bytes in its own charset; empty before Init.
  virtual CBufferEx<char> GetEncodedText();

 private:
  int m_nValue = 0;
  std::unique_ptr<CCharsetEncodedDataArray> m_pArray;
};
