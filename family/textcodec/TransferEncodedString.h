// One piece of header text: plain text, or the content of an RFC 2047 encoded word ("=?charset?B?...?=" or
// "=?charset?Q?...?="). The piece keeps its content decoded, as bytes in its charset, and gives it back
// transfer-encoded, as wide text or as UTF-8.
//
//   CTransferEncodedString word;
//   word.Init("caf=E9", "iso-8859-1", "Q");        // the payload of =?iso-8859-1?Q?caf=E9?=
//   word.GetDecodedDataAsUnicode(text);             // L"café"
//
//   CTransferEncodedString subject;
//   subject.Init("", "utf-8", "B");
//   subject.Add(L"Grüße");
//   subject.GetTransferEncodedData(true);           // "=?utf-8?B?R3LDvMOfZQ==?="
//
// A plain piece (no encoding) written with Add gets Windows-1252 bytes when its charset is empty and the text
// fits, else UTF-8; a piece with a charset that cannot hold the added text is switched to UTF-8 (re-encoding
// what it held), so no text is lost. Charset "none" means undeclared (see CharsetConvert.h).
#pragma once

#include <string_view>

#include "family/bytebuf/BufferEx.h"
#include "family/textcodec/CharsetEncodedString.h"

class CTransferEncodedString : public CCharsetEncodedString {
 public:
  CTransferEncodedString();
  CTransferEncodedString(const CTransferEncodedString& other);
  CTransferEncodedString& operator=(const CTransferEncodedString& other);
  CTransferEncodedString(CTransferEncodedString&& other) noexcept;
  CTransferEncodedString& operator=(CTransferEncodedString&& other) noexcept;
  ~CTransferEncodedString() override;

  // Replaces the piece. `data` is the transfer-encoded content (the text between the third "?" and "?=" of an
  // encoded word), or the text itself when `encoding` is empty; `encoding` is "B" or "Q" (either case) or empty.
  // FALSE, leaving the piece empty with no encoding, for any other encoding. Null arguments count as empty.
  BOOL Init(const char* data, const char* charset, const char* encoding);
  BOOL Init(const CBufferEx<char>& data, const CBufferEx<char>& charset, const CBufferEx<char>& encoding);

  // Appends text to the decoded content.
  void Add(const wchar_t* text);
  void Add(const CBufferEx<wchar_t>& text);
  // Appends bytes, already in the piece's charset, to the decoded content.
  void Add(const char* bytes, int length);
  BOOL AddText(const wchar_t* text, int length) override;

  // "B", "Q" or empty.
  const CBufferEx<char>& GetEncoding() const { return m_Encoding; }
  BOOL IsEncoded() const { return !m_Encoding.IsEmpty(); }

  // The content transfer-encoded. For a B or Q piece: with `asWords`, encoded words of at most 75 characters
  // separated by one space (a word never splits a character, and each word of a charset with state ends in its
  // initial state; content that its charset cannot give back goes out in UTF-8); without, the bare payload
  // (base64 without line breaks, or the Q form). Empty content gives an empty text. A plain piece gives its
  // bytes.
  CBufferEx<char> GetTransferEncodedData(bool asWords) const;

  // The decoded content: its bytes in the charset, wide text, UTF-8.
  CBufferEx<char> GetDecodedData() const;
  CBufferEx<wchar_t> GetDecodedDataAsUnicode() const;
  CBufferEx<char> GetDecodedDataAsUTF8() const;
  using CCharsetEncodedString::GetDecodedDataAsUnicode;  // the forms that append to a buffer
  using CCharsetEncodedString::GetDecodedDataAsUTF8;

  void Clear();

 private:
  BOOL InitBytes(std::string_view data, const char* charset, const char* encoding);
  CBufferEx<char> EncodePayload(const char* bytes, int length) const;
  void AppendWord(CBufferEx<char>& words, const CBufferEx<char>& label, std::string_view bytes) const;
  void AppendCutWords(CBufferEx<char>& words, const CBufferEx<char>& label, std::string_view bytes) const;
  void AppendCharacterWords(CBufferEx<char>& words, const CBufferEx<char>& label, std::wstring_view text) const;

  CBufferEx<char> m_Encoding;
};
