// The base of the body text agents: the part's body is kept as charset-aware text and handed out whole, as
// UTF-8, once the last block has arrived; when the message is written it is re-encoded in its own charset (or in
// UTF-8, once a banner or footer needed that) with the banner and footer converted into the same charset.
// The file-type classifier types the part's file and the decoded bytes of a text part that is not a body text
// (its "decoded temporary file"); when the decoded bytes say more (a base64 text part holding a program), they
// replace the part's file. The answers go into the part's property store.
#pragma once

#include <string_view>

#include "mimeletter/CMIMEContentAgent.h"
#include "mimeletter/CamClassify.h"

class CCharsetEncodedDataArray;
class CClassifyHelper;

class CTextMimeContent : public CMIMEContentAgent {
  DECLARE_DYNAMIC(CTextMimeContent)

 public:
  ~CTextMimeContent() override;

  // Types the part's file (after its decoding) and, when the decoded temporary file is the better answer,
  // replaces the file by it; stores "CLASSIFY_TYPE" and "AttClassifyMethod". 1 when the file was replaced.
  int ClassifyPart();
  // Types the decoded temporary file under the part's extension; stores "DecodedTempClassifyType",
  // "DecodedTempClassifyMethod" and "DecodedTempFilename". 0 for no file or a body text part.
  int ClassifyDecodedTemp(const CStringW& tempFile);
  // A free name beside the temporary file with the part file's extension; empty for no temporary file.
  CStringW MakeDecodedTempName(const CStringW& tempFile);
  // 1: the decoded file's type is the better one and its file replaces the part's; -1: its type is taken but
  // the file stays; 0: the part keeps its own type. Type names compare without case.
  static int IsBetterDecodedType(const CStringW& decodedType, const CStringW& partType, DWORD decodedMethod,
                                 DWORD partMethod);

 protected:
  CTextMimeContent();
  explicit CTextMimeContent(CAttachment* part);
  // Accumulates a decoded block; with `flag` 0 appends the whole text as UTF-8 to `text` and returns true.
  bool Accumulate(CBufferEx<char>& in, CBufferEx<char>& text, LONG& state, int flag, int& result);
  // The same for DecodeBlock: once the body is complete the whole text is `view` when the body's bytes are that
  // text (`viewed`), else appended to `text`; before, `text` is cut back to `start`.
  struct BlockText {
    int result = 1;
    bool complete = false;
    bool viewed = false;
    std::string_view view;
    bool ascii = false;  // the view is all ASCII
  };
  BlockText AccumulateBlock(std::string_view in, CBufferEx<char>& text, int start, LONG& state, int flag);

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
  // Decodes a block into the body text; true once the body is complete.
  bool TakeBlock(std::string_view in, LONG& state, int flag, int& result);
  // Once the whole body is in: the decoded bytes of a part that is not a body text go to their temporary file,
  // which is classified.
  void ClassifyDecodedText();
  // Puts the decoded temporary file in place of the part's file; false when the part's file stays.
  bool AdoptDecodedFile(const CStringW& file);
  CStringW PartMimeType() const;
  // The classifier connection of the part's message; null for a part without one (it asks through its own).
  CClassifyHelper* SharedClassifier() const;

  bool InsertsNeedUTF8(const wchar_t* banner, const wchar_t* footer);
  void SwitchToQuotedPrintableIfSevenBit();

  CamClassify m_Classifier;
};

// Whether the text begins with the UTF-8 byte-order mark.
bool StartsWithUtf8Mark(const CBufferEx<char>& text);
bool StartsWithUtf8Mark(std::string_view text);
constexpr int kUtf8MarkLength = 3;
void AppendUtf8Mark(CBufferEx<char>& out);
// Rewrites (or adds) the charset parameter of a Content-Type value: the parameter's value, up to the next ";"
// outside quotes, becomes `charset`; a value without `typeName` (any case) gets `fullClause` and the charset.
void RewriteCharsetParameter(CBufferEx<char>& contentType, const CBufferEx<char>& charset, const char* typeName,
                             const char* fullClause);
