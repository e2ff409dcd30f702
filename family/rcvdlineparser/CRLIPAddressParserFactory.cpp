// The IP address parser factory.
#include "family/rcvdlineparser/CRLIPAddressParserFactory.h"

#include "family/rcvdlineparser/ReceivedFromClause.h"

// Only kind 0 yields a parser, a ReceivedFromClause; every other kind, negative ones too, yields
// null.
std::unique_ptr<CRLIPAddressParser> CRLIPAddressParserFactory::CreateIPAddressParser(int kind) {
  if (kind != 0) return nullptr;
  return std::make_unique<rlp::ReceivedFromClause>();
}
