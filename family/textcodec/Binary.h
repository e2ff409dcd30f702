// The binary transfer codec: the body passes unchanged both ways.
#pragma once

#include "family/textcodec/MIMECode.h"

// A codec with no fields: Reset does nothing and each call passes its whole input to CopyThrough.
class CBinary : public CMIMECode {
  DECLARE_DYNCREATE(CBinary)

 public:
  CBinary();
  ~CBinary() override;

  // Both directions ignore their `more` and `last` flags, since nothing is held back between
  // calls.
  int TransferDecode(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int more) override;
  int TransferDecodeView(std::string_view in, CBufferEx<char>& out, LONG& state, int more) override;
  bool CopiesThrough() const override { return true; }
  int TransferEncode(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int last) override;
  void Reset() override;
  BOOL CopyFrom(const CMIMECode& source) override;
};
