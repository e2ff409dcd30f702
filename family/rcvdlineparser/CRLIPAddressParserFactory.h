// Makes the IP address parser that a Received-lines data object uses.
#pragma once

#include <memory>

#include "family/rcvdlineparser/CRLIPAddressParser.h"

class CRLIPAddressParserFactory {
 public:
  // Kind 0: the parser of CRLIPAddressParser.h (IPv4 and IPv6). Any other kind: null.
  static std::unique_ptr<CRLIPAddressParser> CreateIPAddressParser(int kind);
};
