// The content agent of one part: it knows the part's transfer encoding and charset and decodes the part's body
// block by block, and re-encodes it when the message is written. CAppOctetStream serves non-text parts; CTextPlain
// and CTextHTML the body text parts, whose decoded text is handed out as UTF-8 and which place banners and footers
// in the body while re-encoding it.
#pragma once

#include <initializer_list>
#include <memory>
#include <string_view>

#include "family/bytebuf/BufferEx.h"
#include "family/textcodec/MIMECode.h"
#include "mimeletter/CBodyTextManager.h"
#include "platform/afx/CObject.h"

class CAttachment;

class CMIMEContentAgent : public CObject {
  DECLARE_DYNCREATE(CMIMEContentAgent)

 public:
  CMIMEContentAgent();
  explicit CMIMEContentAgent(CAttachment* part);
  ~CMIMEContentAgent() override;

  virtual CMIMEContentAgent& operator=(const CMIMEContentAgent& other);
  // Plug-ins call agents through the table: EncodeBody, DecodeBody and PrepareInsertCharset keep their slots
  // right after operator=, in this order; the operations of our own come after them.

  // Appends the body, transfer-encoded again, to `out`; the text agents put `banner` before the text and `footer`
  // after it. `reserved` is not read. The base appends nothing. A text agent without text (a body kept raw,
  // like the undecodable rest of a message) writes its part's file as it is.
  virtual void EncodeBody(int reserved, CBufferEx<char>& out, CBufferEx<wchar_t> banner, CBufferEx<wchar_t> footer);
  // Decodes `in` and appends what is ready to `out`; `flag` non-zero: more of the body follows. Returns the
  // codec's result (0 when the content cannot be decoded). The base does nothing and returns 1.
  virtual int DecodeBody(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int flag);
  // Makes a text body able to take `banner` and `footer` (switching it to UTF-8 when its charset cannot hold
  // them) and rewrites the charset parameter of `contentType` (may be null) to match. The base does nothing.
  virtual void PrepareInsertCharset(const wchar_t* banner, const wchar_t* footer, CBufferEx<char>* contentType);

  // DecodeBody for the part's own block loop, with the block read where it is held (so that it is not copied to
  // be decoded): the text may come in two pieces, `out` followed by `text`, a view of the agent's own bytes valid
  // until its next call (so that text kept as it is is not copied to be written). The base decodes a copy of
  // the block through DecodeBody, `text` empty.
  virtual int DecodeBlock(std::string_view in, CBufferEx<char>& out, std::string_view& text, LONG& state, int flag);
  // Whether DecodeBody appends its input unchanged and does nothing else (a 7bit, 8bit or binary body kept as
  // bytes): the caller may then take the input itself. The base says no.
  virtual bool PassesBytesThrough() const { return false; }
  // Whether the part's file is read again through its own handle once decoded (so that keeping its bytes in
  // memory pays for their copy). The base says yes.
  virtual bool FileReadAgain() const { return true; }

  // Replaces the codec by the one for `encoding` (the part's encoding text itself is not changed).
  void SetEncoding(CBufferEx<char> encoding);
  const CBufferEx<char>& GetEncoding() const { return m_Encoding; }
  const CBufferEx<char>& GetCharset() const { return m_Charset; }
  void SetCharset(const CBufferEx<char>& charset) { m_Charset = charset; }
  CMIMECode* GetCodec() const { return m_pCodec.get(); }
  CBodyTextManager* GetBodyText() const { return m_pBodyText.get(); }
  CAttachment* GetParentAttachment() const { return m_ParentAttachment; }
  void SetParentAttachment(CAttachment* part) { m_ParentAttachment = part; }
  int GetModifiedOnDisk() const { return m_modifiedOnDisk; }
  void SetModifiedOnDisk(int modified) { m_modifiedOnDisk = modified; }

  // The codec for an encoding name (lower case) as SetEncoding chooses it.
  static CMIMECode* MakeCodec(const CBufferEx<char>& encoding, bool fromSetEncoding);

 protected:
  CBodyTextManager& BodyText();
  // Re-encoding through the codec into `out` (the codecs keep a partial quantum or line in their own state and
  // consume all they are given): a body in memory in one pass, or the part's file as it is on disk in blocks of
  // 102400 bytes, the last pass flagged.
  void TransferEncodeAll(CBufferEx<char>& body, CBufferEx<char>& out);
  // The pieces of one body in turn (a banner, the text, a footer), as if joined: no joined copy is made.
  void TransferEncodePieces(std::initializer_list<CBufferEx<char>*> pieces, CBufferEx<char>& out);
  void EncodePartFile(CBufferEx<char>& out);
  // The part's charset to decode with ("none": undeclared).
  CBufferEx<char> m_Encoding;
  std::unique_ptr<CMIMECode> m_pCodec;
  std::unique_ptr<CBodyTextManager> m_pBodyText;
  CBufferEx<char> m_Charset;
  CAttachment* m_ParentAttachment = nullptr;
  int m_modifiedOnDisk = 0;
};
