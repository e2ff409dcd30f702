// The quoted-printable transfer codec, in the body form (soft line breaks "=" CR LF, lines of at most 76
// characters, CR LF kept as the hard line break) and the header "Q" form of RFC 2047 words ('_' for space, no
// line breaks; SetHeaderMode(TRUE)).
// Decoding is lenient as mail needs: "=" followed by two hex digits (either case) is the byte, "=" before a line
// break is a soft break (after "=" CR everything up to the next LF is dropped), "==" gives one "=", any other
// "=" is kept literally, and a "=" at the very end of the body is dropped.
#pragma once

#include "family/textcodec/MIMECode.h"

class CQuotPrint : public CMIMECode {
  DECLARE_DYNCREATE(CQuotPrint)

 public:
  static constexpr int kMaxLineLength = 76;

  CQuotPrint();
  explicit CQuotPrint(BOOL headerMode);
  CQuotPrint(const CQuotPrint& other);
  CQuotPrint& operator=(const CQuotPrint& other);
  ~CQuotPrint() override;

  int TransferDecode(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int more) override;
  int TransferDecodeView(std::string_view in, CBufferEx<char>& out, LONG& state, int more) override;
  int TransferEncode(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int last) override;
  void Reset() override;
  BOOL CopyFrom(const CMIMECode& source) override;

  void SetHeaderMode(BOOL headerMode);
  BOOL GetHeaderMode() const { return m_bHeader; }

 private:
  enum class DecodePhase { Text, AfterEquals, AfterEqualsHex, SkipToLineFeed };
  struct DecodeState {
    DecodePhase phase = DecodePhase::Text;
    char firstHex = 0;
  };
  struct EncodeState {
    int column = 0;
    char pendingSpace = 0;  // a blank that is encoded only when a line break or the end follows it
    bool pendingCR = false;
  };

  // Decode into a cursor with room made by TransferDecode.
  void DecodeByte(char c, char*& out);
  void DecodeText(char c, char*& out);

  BOOL m_bHeader = FALSE;
  DecodeState m_decode;
  EncodeState m_encode;
};
