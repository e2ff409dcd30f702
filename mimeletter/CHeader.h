// The RFC 822 header of a message or of a part: subject, extension fields, message identifier, content type,
// disposition and transfer encoding, dates, and (through CMailAddrs and ResentInfo) the address fields. It keeps
// no copies of values: every operation works on the fields of the bound CKYRHeaderParser, so the writer can
// serialise that parser again.
#pragma once

#include "family/bytebuf/BufferEx.h"
#include "mimeletter/CAttType.h"
#include "mimeletter/CContField.h"
#include "mimeletter/CMailAddrs.h"
#include "mimeletter/ResentInfo.h"
#include "platform/afx/AfxList.h"

class CHeader : public CMailAddrs {
 public:
  CHeader();
  explicit CHeader(const CBufferEx<wchar_t>& fileName);
  CHeader(const CHeader&) = delete;
  CHeader& operator=(const CHeader&) = delete;
  ~CHeader() override;

  void Serialize(CArchive& ar) override;
  virtual void SetSubject(const wchar_t* text);
  virtual CBufferEx<char> GetSubject();
  virtual CBufferEx<wchar_t> GetDecodedSubjectForDisplay();
  virtual CBufferEx<char> GetDecodedSubjectForParsing();
  virtual void RemoveSubject();
  virtual void AddSubject(const wchar_t* text);
  // Puts `text` in front of the subject; a header without "Subject" gets one.
  virtual void PrependSubject(const wchar_t* text);
  virtual void FindReplaceSubject(const wchar_t* find, const wchar_t* replace, const wchar_t* third, bool flag);
  virtual void SetBoundary(CBufferEx<char> boundary);
  virtual void AddXtention(const wchar_t* name, const wchar_t* value);
  virtual void PrependXtention(const wchar_t* name, const wchar_t* value);
  virtual void DeleteXtention(const wchar_t* name);
  virtual void GetXtentionValues(const wchar_t* name, CList<CBufferEx<wchar_t>>& out);
  virtual void FindReplaceXtentionValues(const wchar_t* name, const wchar_t* find, const wchar_t* replace,
                                         const wchar_t* third, bool flag);
  virtual void GetAllXtentionValues(CList<CBufferEx<wchar_t>>& out);
  virtual void SetMessageID(CBufferEx<wchar_t> id);
  virtual void DeleteMessageID();
  virtual void SetContentType(const char* text);
  virtual void SetContentDisp(const wchar_t* text);

  void SetHeaderParser(CKYRHeaderParser* parser, int owning);
  // Binds the address fields and the resent block, reads the Content-Type; false when the header holds more
  // than one Content-Type field.
  bool InitialiseHeader();
  CKYRHeaderParser* GetHeaderParser() const { return m_pParser; }
  ResentInfo& GetResentDetails() { return m_resent; }

  CBufferEx<char>& GetMessageID();
  CBufferEx<char>& GetDate();
  CBufferEx<char>& GetMimeVersion();
  CBufferEx<char> GetContentEncod();
  CBufferEx<char> GetContentDisp();
  // The Content-Type field object, never null: a header without the field gives an empty one.
  CContField* GetContentType();
  const CAttType& GetAttType() const { return m_attType; }

  CBufferEx<char> ParseToken(const char* name);
  CBufferEx<char> ParseRawToken(const char* name);
  CBufferEx<char> GetDecodedDataAsUTF8();
  // The same text appended to `out`.
  void AppendDecodedDataAsUTF8(CBufferEx<char>& out);
  CBufferEx<char> GetEncodedDataForMimeLetter(int flag);

 protected:
  virtual CHeader& Equals(CHeader& other);
  void ReadContentType();

  ResentInfo m_resent;
  CContField m_contentType;
  // The field text GetContentType last parsed m_contentType from.
  CBufferEx<char> m_contentTypeSource;
  bool m_contentTypeParsed = false;
  CAttType m_attType;
  CKYRHeaderParser* m_pParser;
  int m_bOwnsParser;

 private:
  void AddXtentionField(const wchar_t* name, const wchar_t* value, bool append);
  CBufferEx<char>& FirstOrEmpty(const char* name);
  CBufferEx<char> FirstText(const char* name);
  CBufferEx<char> Concatenate(const char* name, bool raw);
};
