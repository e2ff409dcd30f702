// The x-uuencode codec of MIME parts; see MIMEUUEnCode.h.
#include "family/textcodec/MIMEUUEnCode.h"

IMPLEMENT_DYNCREATE(CMIME_UUEnCode, CUUEnCode)

CMIME_UUEnCode::CMIME_UUEnCode() = default;
CMIME_UUEnCode::CMIME_UUEnCode(const CMIME_UUEnCode& other) : CUUEnCode(other) {}

CMIME_UUEnCode& CMIME_UUEnCode::operator=(const CMIME_UUEnCode& other) {
  CUUEnCode::operator=(other);
  return *this;
}

CMIME_UUEnCode::~CMIME_UUEnCode() = default;

// Copying is left to CUUEnCode, since this class adds no fields of its own; only its begin-line
// choice differs.
BOOL CMIME_UUEnCode::CopyFrom(const CMIMECode& source) { return CUUEnCode::CopyFrom(source); }
