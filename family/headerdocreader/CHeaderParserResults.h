// The results of reading one header block into a CKYRHeaderParser: feeding it from memory or from a file, and
// telling whether there is a parser with a header in it. Owns the parser only when told so.
#pragma once

#include "family/headerdocreader/CKYRHeaderParser.h"
#include "platform/win/WinTypes.h"

class CHeaderParserResults {
 public:
  CHeaderParserResults(CKYRHeaderParser* parser, bool ownsParser);
  CHeaderParserResults(const CHeaderParserResults&) = delete;
  CHeaderParserResults& operator=(const CHeaderParserResults&) = delete;
  virtual ~CHeaderParserResults();

  // Hands bytes of the block to the parser; returns the bytes taken as header (0 without a parser).
  virtual int Parse(const char* data, int length);
  // Reads the block from the start of a file in 102400-byte chunks until the header ends; FALSE when there is
  // no parser or the file cannot be read.
  virtual BOOL ParseFile(const wchar_t* path);
  // Whether a parser is bound and holds at least one field or the blank line.
  virtual BOOL isParserAndResults();

  CKYRHeaderParser* GetParser() const { return m_parser; }

 private:
  CKYRHeaderParser* m_parser;
  bool m_owns;
};
