// The exception of the configuration objects: a setting or list item that cannot be understood, an
// address text that is no IP address, a retry set outside 0-3. Thrown by value; the receive policy
// tells the invalid-address case (error 2) apart from the others.
#pragma once

#include "family/qelplatform/Exception.h"

class ConfigException : public Exception {
 public:
  enum Error {
    UNKNOWN_ERROR = 0,
    INVALID_FORMAT = 1,      // an encoded item or stored value that cannot be decoded
    INVALID_IP_ADDRESS = 2,  // a text that is no IP address, range or mask
    INVALID_INDEX = 3,       // a numbered set outside its range
  };

  // Detail as Exception::setDetailV builds it: the format joined with file and line, then expanded.
  ConfigException(Error error, const char* file, int line, const wchar_t* format, ...);
  ConfigException(const ConfigException&) = default;
  ConfigException& operator=(const ConfigException&) = default;
  ~ConfigException() override;

  Exception* clone() const override;
  std::wstring type() const override;
  std::wstring errorAsString() const override;
};
