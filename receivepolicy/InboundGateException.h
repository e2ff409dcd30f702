// The receive policy library's exception. Every throw uses error 1 and passes "UNKNOWN" and 0 as the
// position, so the detail reads "<text> at UNKNOWN, 0". Thrown and caught by value.
#pragma once

#include "family/qelplatform/Exception.h"

class InboundGateException : public Exception {
 public:
  enum Error { INBOUNDGATE_ERROR = 1 };

  InboundGateException(Error error, const char* file, int line, const wchar_t* format, ...);
  InboundGateException(const InboundGateException&) = default;
  InboundGateException& operator=(const InboundGateException&) = default;
  ~InboundGateException() override;

  Exception* clone() const override;
  std::wstring type() const override;
  std::wstring errorAsString() const override;
};
