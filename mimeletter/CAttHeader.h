// The MIME header of one part: its own header parser, Content-Type field and type, the boundary of its children,
// and the preamble cut from in front of its delimiter line. ParseHeaderInfo reads it from a multipart body.
#pragma once

#include <memory>
#include <string_view>

#include "family/bytebuf/BufferEx.h"
#include "family/headerdocreader/CHeaderParserResults.h"
#include "family/headerdocreader/CKYRHeaderParser.h"
#include "mimeletter/CAttType.h"
#include "mimeletter/CContField.h"

class CFileMsg;
class CMimeLetter2;

class CAttHeader : public CAttType {
 public:
  explicit CAttHeader(CMimeLetter2* message = nullptr);
  CAttHeader(const CAttHeader& other);
  CAttHeader& operator=(const CAttHeader& other);
  ~CAttHeader() override;

  CBufferEx<char>& GetBoundary() { return m_Boundary; }
  CBufferEx<char>& GetComment() { return m_Comment; }
  BOOL IsEmpty() const { return m_bEmpty; }
  DWORD GetHeaderType() const { return m_HeaderType; }
  CKYRHeaderParser& GetHeaderParser() { return *m_HeaderParser; }
  CHeaderParserResults* GetHeaderParserResults() const { return m_pParserResults.get(); }
  BOOL IsShared() const { return m_bShared; }

  CBufferEx<char> GetContentEncod();
  CBufferEx<char> GetContentDisp();
  // Replaces the part's Content-Type (field object and the last header field).
  void SetContentType(const char* text);
  void SetContentDisp(const char* text);
  void SetContentEncod(const char* text);
  // Stores the charset and writes it into the Content-Type text.
  void SetCharset(const char* value);
  // Moves the message header's content fields into this part's header (a single-part message's body that becomes
  // a part of a new multipart body): Content-Type, transfer encoding and disposition are copied, the last
  // Content-Description moves, and the message header keeps neither transfer encoding nor disposition.
  void TransferConfig2Attach(CMimeLetter2& message);
  // Copies the message header's Content-Type, transfer encoding and disposition into this part's header, which is
  // then ended; the message header stays as it is.
  void CopyMessageContentFields(CMimeLetter2& message);
  // The same from another header (an attached message's): its Content-Type (text/plain in US-ASCII when it has
  // none), transfer encoding and disposition; `header` stays as it is.
  void CopyContentFields(CKYRHeaderParser& header);

  static CBufferEx<char> szDefaultEmptyBufferA;

 protected:
  // Reads the part's header from `file` at a delimiter line of `boundary`; the result codes:
  //   0 a header and a body follow (file at the body), 1 nothing read or the header reaches the end of the data,
  //   2 the closing delimiter with nothing but line breaks after it, 3 no delimiter, 4 the closing delimiter
  //   followed by more text (file just past it).
  int ParseHeaderInfo(CFileMsg& file, CBufferEx<char>& boundary);
  // Text in front of the first delimiter line of `boundary` goes to m_Comment and out of `buffer`.
  int ParseComments(std::string_view& buffer, const CBufferEx<char>& boundary);
  // The message header's first value of that field, when it has a non-empty one, as this header's.
  void CopyMessageField(CMimeLetter2& message, const char* name);
  void SetLastField(const char* name, const char* value);
  void SetLastField(const char* name, std::string_view value);

  CContField m_ContentType;
  CBufferEx<char> m_Boundary;
  CBufferEx<char> m_Comment;
  BOOL m_bEmpty = FALSE;
  DWORD m_HeaderType = 0;
  CMimeLetter2* m_pMimeLetter;
  std::unique_ptr<CKYRHeaderParser> m_HeaderParser;
  std::unique_ptr<CHeaderParserResults> m_pParserResults;
  BOOL m_bShared = FALSE;

 private:
  void AppendToHeaderPart(std::string_view text);
};
