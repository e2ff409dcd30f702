// The address fields of a message header ("From", "To", "Cc", "Bcc", "Reply-To"), read and changed directly on
// the fields of the bound header parser. The base of CHeader.
#pragma once

#include "family/bytebuf/BufferEx.h"
#include "family/headerdocreader/CKYRHeaderParser.h"
#include "family/headerdocreader/CRecipient.h"
#include "platform/afx/AfxArray.h"

class CArchive;

class CMailAddrs {
 public:
  CMailAddrs();
  // Reads the header of a file into a parser of its own.
  explicit CMailAddrs(const char* fileName);
  CMailAddrs(const CMailAddrs& other);
  CMailAddrs& operator=(const CMailAddrs& other);
  virtual ~CMailAddrs();
  virtual void Serialize(CArchive& ar);
  virtual void SetBodyFrom(CRecipient recip);
  virtual void SetBodyTo(CRecipient recip);
  virtual void SetBodyCc(CRecipient recip);
  virtual void SetBodyBcc(CRecipient recip);
  virtual void SetReplyTo(CRecipient recip);

  void SetMailAddrsParser(CKYRHeaderParser* parser, int owning);
  void InitialiseMailAddrs();

  void ClearBodyToRecips();
  void ClearBodyCcRecips();
  void ClearBodyBccRecips();
  void ClearReplyToRecips();
  CRecipient GetFromRecipient();
  int GetBodyTo(int index, CRecipient& out);
  int GetBodyCc(int index, CRecipient& out);
  int GetBodyBcc(int index, CRecipient& out);
  int GetReplyTo(int index, CRecipient& out);
  void GetBodyTo(CArray<CRecipient, CRecipient>& out);
  void GetBodyCc(CArray<CRecipient, CRecipient>& out);
  void GetReplyTo(CArray<CRecipient, CRecipient>& out);
  int NumBodyToRecips();
  int NumBodyCcRecips();
  int NumBodyBccRecips();
  int NumReplyToRecips();

  // Shared empty values handed out by the header getters when a field is absent.
  static CBufferEx<char> szDefaultEmptyBufferA;
  static CBufferEx<wchar_t> szDefaultEmptyBufferW;

 protected:
  void AddToList(const char* name, const CRecipient& recip);
  int GetByIndex(const char* name, int index, CRecipient& out);
  void GetAll(const char* name, CArray<CRecipient, CRecipient>& out);
  int CountAll(const char* name);

  CKYRHeaderParser* m_pParser;
  int m_bOwnsParser;
};

// Feeds a file to a parser in 102400-byte blocks until a block is short or the parser takes less than the
// block; traces "Failed to open file : %s\n" when the file cannot be read.
void ReadHeaderFile(CKYRHeaderParser& parser, const wchar_t* fileName);
// The same for a path given as the file system's own bytes (an 8-bit name is not text of the ANSI code page).
void ReadHeaderFile(CKYRHeaderParser& parser, const char* fileName);
