// The base64 transfer codec. Decoding follows the lenient reading that mail needs: characters outside the
// alphabet are skipped, "=" ends the data once a quantum is complete, and a body cut off inside a quantum keeps
// the bytes its whole characters carry. Encoding writes lines of 76 characters ended by CR LF, or one unbroken
// line (SetLineLength(0), the form of an RFC 2047 "B" word).
#pragma once

#include "family/textcodec/MIMECode.h"

class CBase64 : public CMIMECode {
  DECLARE_DYNCREATE(CBase64)

 public:
  static constexpr int kDefaultLineLength = 76;

  CBase64();
  CBase64(const CBase64& other);
  CBase64& operator=(const CBase64& other);
  ~CBase64() override;

  int TransferDecode(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int more) override;
  int TransferDecodeView(std::string_view in, CBufferEx<char>& out, LONG& state, int more) override;
  int TransferEncode(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int last) override;
  void Reset() override;
  BOOL CopyFrom(const CMIMECode& source) override;

  // Characters per encoded line, rounded down to a multiple of 4 (at least 4); 0 for no line breaks.
  void SetLineLength(int length);
  int GetLineLength() const { return m_nLineLength; }

 private:
  struct DecodeState {
    int quadPos = 0;      // characters of the current quantum seen
    unsigned leftChar = 0;
    int pads = 0;         // "=" seen since the last data character
    bool done = false;    // padding ended the data; the rest of the body is ignored
  };
  struct EncodeState {
    unsigned char pending[3] = {0, 0, 0};
    int pendingCount = 0;
    int column = 0;
    bool wroteAny = false;
  };

  void EmitQuantum(const unsigned char* bytes, int count, CBufferEx<char>& out);

  int m_nLineLength = kDefaultLineLength;
  DecodeState m_decode;
  EncodeState m_encode;
};
