// The resent block of a message header ("Resent-Sender", "Resent-From", ... "Resent-Message-ID"), read from
// the fields of the bound header parser. A member of CHeader.
#pragma once

#include <vector>

#include "family/bytebuf/BufferEx.h"
#include "family/headerdocreader/CKYRHeaderParser.h"
#include "family/headerdocreader/CRecipient.h"

class CArchive;

class ResentInfo {
 public:
  ResentInfo();
  explicit ResentInfo(const char* fileName);
  ResentInfo(const ResentInfo& other);
  ResentInfo& operator=(const ResentInfo& other);
  virtual ~ResentInfo();
  virtual void Serialize(CArchive& ar);

  void SetResentInfoParser(CKYRHeaderParser* parser, int owning);
  void InitialiseResentInfo();

  CRecipient GetSender();
  std::vector<CRecipient>& GetFrom();
  std::vector<CRecipient>& GetReplyTo();
  std::vector<CRecipient>& GetRecip();
  std::vector<CRecipient>& GetCc();
  std::vector<CRecipient>& GetBcc();
  CBufferEx<char>& GetDate();
  CBufferEx<char>& GetMessageID();

  static std::vector<CRecipient> DefaultEmptyRecipientArray;
  static CBufferEx<char> DefaultEmptyBufferA;

 private:
  std::vector<CRecipient>& ListOf(const char* name);
  CBufferEx<char>& TextOf(const char* name);

  CKYRHeaderParser* m_pParser;
  int m_bOwnsParser;
};
