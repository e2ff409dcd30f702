// Fuzzes the quoted-printable decoder, body and header forms: block-wise decoding equals one-go decoding, and
// the decoded bytes survive encoding and decoding again.
#include <cstdint>

#include "family/textcodec/QuotPrint.h"
#include "family/textcodec/fuzz/FuzzBlocks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace textcodec_fuzz;
  for (const BOOL header : {FALSE, TRUE}) {
    CQuotPrint codec(header);
    const Outcome whole = Run(codec, true, data, size, 0);
    Require(whole == Run(codec, true, data, size, SeedOf(data, size)), "quoted-printable block-wise decoding");
    Require(whole.bytes.size() <= size, "quoted-printable decoded more than its input");

    const auto* decoded = reinterpret_cast<const uint8_t*>(whole.bytes.data());
    const Outcome encoded = Run(codec, false, decoded, whole.bytes.size(), SeedOf(data, size));
    const auto* again = reinterpret_cast<const uint8_t*>(encoded.bytes.data());
    Require(Run(codec, true, again, encoded.bytes.size(), 0).bytes == whole.bytes, "quoted-printable round trip");
  }
  return 0;
}
