// The base of the body text agents: the part's body is kept as charset-aware text and handed out whole, as
// UTF-8, once the last block has arrived; when the message is written it is re-encoded in its own charset (or in
// UTF-8, once a banner or footer needed that) with the banner and footer converted into the same charset.
#pragma once

#include "mimeletter/CMIMEContentAgent.h"

class CCharsetEncodedDataArray;

class CTextMimeContent : public CMIMEContentAgent {
  DECLARE_DYNAMIC(CTextMimeContent)

 public:
  ~CTextMimeContent() override;

 protected:
  CTextMimeContent();
  explicit CTextMimeContent(CAttachment* part);
  // Accumulates a decoded block; with `flag` 0 puts the whole text as UTF-8 into `text` and returns true.
  bool Accumulate(CBufferEx<char>& in, CBufferEx<char>& text, LONG& state, int flag, int& result);

  // The body's bytes for the writer: the part's file, read anew, when a plug-in changed it (without the
  // byte-order mark the decoder put in front: the charset label says what the bytes are), else the text in its
  // own charset.
  CBufferEx<char> BodyBytesForEncoding();
  // Banner and footer in the body's charset.
  void ConvertInserts(const CBufferEx<wchar_t>& banner, const CBufferEx<wchar_t>& footer, CBufferEx<char>& bannerOut,
                      CBufferEx<char>& footerOut);
  // PrepareInsertCharset of both text agents; `typeName` is the type whose presence in the Content-Type keeps it
  // ("text" or "text/html"), `fullClause` what a Content-Type without it receives.
  void PrepareCharset(const wchar_t* banner, const wchar_t* footer, CBufferEx<char>* contentType,
                      const char* typeName, const char* fullClause);

 private:
  bool InsertsNeedUTF8(const wchar_t* banner, const wchar_t* footer);
  void SwitchToQuotedPrintableIfSevenBit();
};

// Whether the text begins with the UTF-8 byte-order mark.
bool StartsWithUtf8Mark(const CBufferEx<char>& text);
void AppendUtf8Mark(CBufferEx<char>& out);
// Rewrites (or adds) the charset parameter of a Content-Type value: the parameter's value, up to the next ";"
// outside quotes, becomes `charset`; a value without `typeName` (any case) gets `fullClause` and the charset.
void RewriteCharsetParameter(CBufferEx<char>& contentType, const CBufferEx<char>& charset, const char* typeName,
                             const char* fullClause);
