// The uuencode codec of a MIME part whose transfer encoding is x-uuencode: decodes as CUUEnCode, and its
// encoder writes the "begin 666 <name>" line itself, with the name given by SetFileName ("AM_Data" without one).
#pragma once

#include "family/textcodec/UUEnCode.h"

class CMIME_UUEnCode : public CUUEnCode {
  DECLARE_DYNCREATE(CMIME_UUEnCode)

 public:
  CMIME_UUEnCode();
  CMIME_UUEnCode(const CMIME_UUEnCode& other);
  CMIME_UUEnCode& operator=(const CMIME_UUEnCode& other);
  ~CMIME_UUEnCode() override;

  BOOL CopyFrom(const CMIMECode& source) override;

 protected:
  bool WritesBeginLine() const override { return true; }
};
