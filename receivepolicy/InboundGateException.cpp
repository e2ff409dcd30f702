// The receive policy library's exception; see InboundGateException.h.
#include "receivepolicy/InboundGateException.h"

InboundGateException::InboundGateException(Error error, const char* file, int line, const wchar_t* format, ...)
    : Exception(error, file, line) {
  // The detail text is formatted from the variadic arguments; va_end must run before the
  // constructor returns.
  va_list args;
  va_start(args, format);
  setDetailV(format, args);
  va_end(args);
}

InboundGateException::~InboundGateException() = default;

// Returns a fresh heap copy, which can be kept after the original goes out of scope.
Exception* InboundGateException::clone() const { return new InboundGateException(*this); }

std::wstring InboundGateException::type() const { return L"InboundGate"; }

std::wstring InboundGateException::errorAsString() const {
  // Only error 1 gets this text; any other code uses the base class's text.
  return getError() == INBOUNDGATE_ERROR ? L"InboundGate error" : Exception::errorAsString();
}
