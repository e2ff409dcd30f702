// The envelope lines that the receive service writes in front of a message: the "From " line with the envelope
// sender, "X-Connect-IP", "X-Envelope-To", "X-KYR-MessageID", "Return-Path" and the "Received" lines. Read and
// changed on the fields of the bound header parser, which holds envelope and message fields as one list.
//
// Envelope recipients are the "X-Envelope-To" fields of the envelope lines only: those that stand among the
// leading run of envelope fields, before the first field of the message's own header. A sender who writes an
// "X-Envelope-To" into the message header adds no recipient.
#pragma once

#include <vector>

#include "family/bytebuf/BufferEx.h"
#include "family/headerdocreader/CKYRHeaderParser.h"
#include "family/headerdocreader/CRecipient.h"
#include "platform/afx/AfxArray.h"

class CArchive;
class CRecipArray;

class CHalskHeader {
 public:
  CHalskHeader();
  // Reads the envelope and header of a message file into a parser of its own.
  explicit CHalskHeader(const CBufferEx<wchar_t>& fileName);
  // Copies share the parser (owned elsewhere); copying a header that owns its parser is not supported.
  CHalskHeader(const CHalskHeader& other);
  CHalskHeader& operator=(const CHalskHeader& other);
  virtual ~CHalskHeader();

  virtual void Serialize(CArchive& ar);
  virtual void SetFrom(CRecipient recip);
  virtual void SetReturnPath(CBufferEx<wchar_t> path);
  virtual int NumRecips();
  virtual void ClearRecipientList();
  virtual void AddReceivedInfo(CBufferEx<wchar_t> line);
  virtual void DeleteReceivedInfo();

  void SetHalskHeaderParser(CKYRHeaderParser* parser, int owning);
  CKYRHeaderParser* GetHalskHeaderParser() const { return m_pParser; }
  void InitialiseHalskHeader();
  void FullMsgHistory(int flag) { m_nFullMsgHistory = flag; }

  CBufferEx<wchar_t> GetSenderAddress() const;
  CRecipient GetFromRecip() const { return m_from; }
  int IsFrom(const CBufferEx<char>& text) const;

  CBufferEx<wchar_t> GetReturnPath();
  void FindReplaceReturnPath(CBufferEx<wchar_t> find, CBufferEx<wchar_t> replace, CBufferEx<wchar_t> third,
                             bool flag);
  void SetIPAddress(const CBufferEx<char>& ip);
  CBufferEx<char> GetXIPAddress();
  void GetReceivedInfoArray(CArray<CBufferEx<char>>& out);
  void FindReplaceReceivedInfoArray(CBufferEx<wchar_t> find, CBufferEx<wchar_t> replace, CBufferEx<wchar_t> third,
                                    bool flag);

  int GetToRecip(int index, CRecipient& out);
  CRecipient* GetToRecip(int index);
  int IsTo(CRecipient recip);
  void RemoveRecipient(CRecipient& recip);
  void RemoveRecipients(CArray<CRecipient>& recips);
  void AddRecipient(CRecipient& recip);
  void AddRecipients(CArray<CRecipient>& recips);
  CHalskHeader& operator=(const CArray<CRecipient>& recips);
  CHalskHeader& operator=(const CRecipient& recip);
  CHalskHeader& operator=(const CRecipArray& recips);

 protected:
  int updateCommentField(CKYRHeaderParser* parser, CBufferEx<char> line, const char* prefix, uint32_t order);
  // The recipient lists of the envelope's "X-Envelope-To" fields; with `create`, one field is made when the
  // envelope has none.
  std::vector<std::vector<CRecipient>*> EnvelopeRecipientLists(bool create);

  CRecipient m_from;
  CBufferEx<char> m_fromDetails;
  int m_nFullMsgHistory;
  CKYRHeaderParser* m_pParser;
  int m_bOwnsParser;
};
