// The content agent of one part: it knows the part's transfer encoding and charset and decodes the part's body
// block by block. CAppOctetStream serves non-text parts; CTextPlain and CTextHTML the body text parts, whose
// decoded text is handed out as UTF-8. (Encoding for the writer is added with the message writer.)
#pragma once

#include <memory>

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
  // Decodes `in` and appends what is ready to `out`; `flag` non-zero: more of the body follows. Returns the
  // codec's result (0 when the content cannot be decoded). The base does nothing and returns 1.
  virtual int DecodeBody(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int flag);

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
  // The part's charset to decode with ("none": undeclared).
  CBufferEx<char> m_Encoding;
  std::unique_ptr<CMIMECode> m_pCodec;
  std::unique_ptr<CBodyTextManager> m_pBodyText;
  CBufferEx<char> m_Charset;
  CAttachment* m_ParentAttachment = nullptr;
  int m_modifiedOnDisk = 0;
};
