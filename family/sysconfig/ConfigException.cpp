// The configuration objects' exception; see ConfigException.h.
#include "family/sysconfig/ConfigException.h"

// The variadic arguments reach setDetailV through a va_list, and va_end pairs with va_start before
// the constructor returns.
ConfigException::ConfigException(Error error, const char* file, int line, const wchar_t* format, ...)
    : Exception(error, file, line) {
  va_list args;
  va_start(args, format);
  setDetailV(format, args);
  va_end(args);
}

ConfigException::~ConfigException() = default;

// The copy goes through the defaulted copy constructor, so a holder of an Exception* keeps the
// derived type. The caller receives a new object.
Exception* ConfigException::clone() const { return new ConfigException(*this); }

std::wstring ConfigException::type() const { return L"ConfigException"; }

// UNKNOWN_ERROR and any value outside the enumeration fall to "Unknown error".
std::wstring ConfigException::errorAsString() const {
  switch (getError()) {
    case INVALID_FORMAT:
      return L"Invalid format";
    case INVALID_IP_ADDRESS:
      return L"Invalid IP address";
    case INVALID_INDEX:
      return L"Invalid index";
    default:
      return L"Unknown error";
  }
}
