// libFuzzer target for the Received-line parser. Beyond not crashing: a header given in blocks cut at
// arbitrary points gives, once all of it has arrived, the same addresses and the same verdict as the
// header given whole; a complete verdict never turns incomplete when more bytes come; every address found
// is non-empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "family/rcvdlineparser/CRLIPAddressParserFactory.h"
#include "family/rcvdlineparser/CRLPData.h"
#include "family/rcvdlineparser/CReceivedLinesParser.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t seed = data[0];  // the first byte chooses the cuts
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const CReceivedLinesParser parser;

  CRLPData whole(CRLIPAddressParserFactory::CreateIPAddressParser(0));
  whole.Init(text.data(), text.size());
  const CReceivedLinesParser::ParseResult wholeResult = parser.Parse(whole);

  CRLPData pieces(CRLIPAddressParserFactory::CreateIPAddressParser(0));
  CReceivedLinesParser::ParseResult piecesResult = CReceivedLinesParser::PARSE_INCOMPLETE;
  for (size_t pos = 0; pos < text.size();) {
    seed = seed * 1103515245u + 12345u;
    const size_t n = std::min<size_t>(1 + (seed >> 16) % 61, text.size() - pos);
    pieces.Init(text.data() + pos, n);
    const CReceivedLinesParser::ParseResult result = parser.Parse(pieces);
    Check(!(piecesResult == CReceivedLinesParser::PARSE_COMPLETE && result != CReceivedLinesParser::PARSE_COMPLETE));
    piecesResult = result;
    pos += n;
  }
  if (text.empty()) piecesResult = parser.Parse(pieces);
  Check(piecesResult == wholeResult);
  Check(pieces.GetIPAddresses() == whole.GetIPAddresses());
  for (const std::wstring& address : whole.GetIPAddresses()) Check(!address.empty());
  return 0;
}
