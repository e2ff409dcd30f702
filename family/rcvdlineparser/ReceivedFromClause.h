// The address scanner behind CRLIPAddressParserFactory::CreateIPAddressParser(0).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "family/rcvdlineparser/CRLIPAddressParser.h"

namespace rlp {

class ReceivedFromClause : public CRLIPAddressParser {
 public:
  void FindAddresses(std::string_view fieldBody, std::vector<std::wstring>& out) const override;
};

// The "from" clause of a Received field body (empty when there is none), with the host's own claims
// (HELO parts) blanked out so that no address is found in them.
std::string FromClause(std::string_view body);

// Every address in the text in order of appearance, as normalised address texts.
std::vector<std::string> ScanAddresses(std::string_view text);

}  // namespace rlp
